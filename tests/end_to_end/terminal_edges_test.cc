// The screen on a pseudo-terminal of the test's own: one that nobody reads,
// where the terminal cannot be opened again, and what else a terminal
// emulator would hide.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/board_files.h"
#include "tests/support/process_state.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"
#include "tests/support/shell_quote.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"

namespace quill::testing {
namespace {

bool HaveStrace() { return StraceReachesTheProgram(); }

// Whether `pid` holds a descriptor open on a file whose name ends so.
bool HoldsOpen(pid_t pid, const std::string& ending) {
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.ends_with(ending)) return true;
  }
  return false;
}

// A screen of rows of 79 characters, most of them drawn as three bytes of
// UTF-8 (the names' 0xB0 is a shade glyph): a drawing of it again is a few
// kilobytes, more than a terminal that is nearly full has room for. The last
// area is a FIFO that nobody writes, where the run waits.
void WriteFullScreenBoard(const TempDir& board) {
  AreaList areas;
  for (int area = 10; area < 34; ++area) {
    std::string name(56, '\xB0');
    name[0] = static_cast<char>('0' + area / 10);
    name[1] = static_cast<char>('0' + area % 10);
    board.Write(name, "x\r\n");
    areas.push_back({name, "Area"});
  }
  areas.push_back({"wait.fifo", "A FIFO"});
  board.Write("pcbfile.cfg", ConfigFor(areas));
  ASSERT_EQ(mkfifo((board / "wait.fifo").c_str(), 0600), 0);
}

// Fills the terminal's buffer until it takes nothing, then reads a little of
// it back: the terminal says it takes bytes again, but has room for about 2
// kilobytes only, so that a larger blocking write waits in the kernel.
void LeaveLittleRoom(PtyProgram& terminal) {
  const int writer = open(terminal.slaveName().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  ASSERT_GE(writer, 0);
  const std::string filler(1000, '.');
  while (write(writer, filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  close(writer);
  char bytes[2500];
  std::size_t taken = 0;
  while (taken < sizeof bytes) {
    const ssize_t count = read(terminal.master(), bytes, sizeof bytes - taken);
    ASSERT_GT(count, 0);
    taken += static_cast<std::size_t>(count);
  }
  // (The terminal passes the room on to the writer's side in a moment.)
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// Where the program cannot open its terminal again (another user's, no
// /proc: here the reopen fails), it writes the shared, blocking descriptor.
// A stop request still ends every write in time: here the drawing that a
// SIGCONT asks for, at the same moment as the SIGTERM, is larger than the
// room the terminal says it has.
TEST(UnreadTerminal, AWriteLargerThanTheRoomLeftEndsInTimeAfterAStopRequest) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace";
  TempDir board;
  WriteFullScreenBoard(board);
  PtyProgram terminal(board.path(),
                      "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e trace=openat "
                      "-e inject=openat:error=EACCES -P /proc/self/fd/1 \"$PROGRAM\"");
  pid_t program = -1;
  for (int waitedMs = 0; waitedMs < 10000 && !(program > 0 && HoldsOpen(program, "wait.fifo"));
       waitedMs += 20) {
    terminal.Drain(20, 20);
    program = FirstChild(terminal.pid());
  }
  ASSERT_TRUE(program > 0 && HoldsOpen(program, "wait.fifo")) << "the run never came to the FIFO";
  terminal.Drain(300);
  ASSERT_NE(terminal.output().find("Adding 33"), std::string::npos) << terminal.output();
  LeaveLittleRoom(terminal);
  // Stopped, the program takes both signals at once when it goes on.
  ASSERT_EQ(kill(program, SIGSTOP), 0);
  ASSERT_TRUE(
      WaitForProcessState(program, [](char state) { return state == 'T' || state == 't'; }));
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_EQ(kill(program, SIGCONT), 0);
  // The 2 s that the end of a run gives a terminal, and some to spare; the
  // terminal is still not read.
  EXPECT_TRUE(WaitForProcessState(program, HasEnded, 5000))
      << "a write to the terminal still waits after the stop request";
  EXPECT_EQ(terminal.WaitForExit(5000), 128 + SIGTERM);
}

// A pseudo-terminal made raw, so that what is written to its other side
// arrives as it was written.
struct RawPty {
  RawPty() {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    openpty(&master, &slave, nullptr, nullptr, &size);
    struct termios settings {};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
  }
  ~RawPty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  RawPty(const RawPty&) = delete;
  RawPty& operator=(const RawPty&) = delete;
  int master = -1;
  int slave = -1;
};

// Everything `descriptor` gives within `ms` of quiet.
std::string ReadAvailable(int descriptor, int ms = 300) {
  std::string bytes;
  for (;;) {
    struct pollfd source {};
    source.fd = descriptor;
    source.events = POLLIN;
    if (poll(&source, 1, ms) <= 0) return bytes;
    char chunk[4096];
    const ssize_t count = read(descriptor, chunk, sizeof chunk);
    if (count <= 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
}

// Standard output a pseudo-terminal's master: opened again through /proc it
// would be a new pseudo-terminal that nobody reads. The screen goes to the
// terminal given.
TEST(TheTerminalGiven, AMasterOfAPseudoTerminalAsStandardOutputGetsTheScreen) {
  TempDir board;
  board.Write("a.lst", "FILE1.ZIP\r\n");
  board.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  RawPty terminal;
  const int code = RunWithStandardOutput(board.path(), terminal.master, -1);
  const std::string shown = ReadAvailable(terminal.slave);
  EXPECT_EQ(code, 0);
  EXPECT_NE(shown.find("Adding a.lst to pcbfiles.lst"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Finished!  Wrote to pcbfiles.lst."), std::string::npos) << shown;
}

// Standard output /dev/tty as another session opened it: the terminal of
// that session, not the program's own controlling terminal, gets the screen.
TEST(TheTerminalGiven, DevTtyOpenedUnderAnotherTerminalGetsTheScreenThere) {
  TempDir board;
  board.Write("pcbfile.cfg", "");
  RawPty given;
  RawPty own;
  const pid_t opener = fork();
  if (opener == 0) {
    // The session of the terminal given opens /dev/tty; the program, in a
    // session of its own terminal, inherits it as standard output.
    setsid();
    ioctl(given.slave, TIOCSCTTY, 0);
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY);
    if (tty < 0) _exit(98);
    // (This session stays until the program ends: its end would hang up
    // the terminal given.)
    _exit(RunWithStandardOutput(board.path(), tty, own.slave));
  }
  int status = 0;
  waitpid(opener, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string onGiven = ReadAvailable(given.master);
  const std::string onOwn = ReadAvailable(own.master);
  EXPECT_NE(onGiven.find("Finished!  Wrote to pcbfiles.lst."), std::string::npos) << onGiven;
  EXPECT_EQ(onOwn.find("Finished!"), std::string::npos) << onOwn;
}

// The screen is written through a descriptor of the program's own, opened
// non-blocking on the same terminal, so that a stopped terminal never holds
// a write in the kernel; the descriptor the shell shares stays blocking, as
// the shell and the programs after this one expect.
TEST(TheTerminalGiven, TheScreenIsWrittenThroughTheProgramsOwnNonBlockingDescriptor) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  if (std::system("python3 -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs python3";
  TempDir board;
  board.Write("a.lst", "FILE1.ZIP\r\n");
  board.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  TmuxSession session(
      board.path(),
      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=write,openat,fcntl "
      "\"$PROGRAM\"; python3 -c 'import fcntl, os; print(\"shared: \" + (\"non-blocking\" if "
      "fcntl.fcntl(1, fcntl.F_GETFL) & os.O_NONBLOCK else \"blocking\"))'; sleep 2");
  ASSERT_TRUE(session.WaitForText("shared: "));
  const TerminalCapture screen = session.Capture();
  bool sharedBlocking = false;
  for (int row = 1; row <= 25; ++row) sharedBlocking |= screen.RowText(row) == "shared: blocking";
  EXPECT_TRUE(sharedBlocking) << "the shell's terminal was left non-blocking";
  // The program's own descriptor: the terminal opened again, non-blocking,
  // and moved out of the way of the board's files.
  std::istringstream trace(board.Read("trace.out"));
  std::string line;
  std::string opened;
  std::string writer;
  int screenWrites = 0;
  while (std::getline(trace, line)) {
    const std::string result = line.substr(line.rfind("= ") + 2);
    if (line.starts_with("openat(AT_FDCWD, \"/proc/self/fd/1\"") &&
        line.find("O_NONBLOCK") != std::string::npos) {
      opened = result;
    } else if (!opened.empty() && line.starts_with("fcntl(" + opened + ", F_DUPFD")) {
      writer = result;
    } else if (line.starts_with("write(") && line.find("Adding a.lst") != std::string::npos) {
      ++screenWrites;
      EXPECT_FALSE(writer.empty()) << "the screen written before its own descriptor: " << line;
      EXPECT_TRUE(line.starts_with("write(" + writer + ",")) << line;
    }
  }
  EXPECT_EQ(screenWrites, 1);
}

// A descriptor limit gives a run on a terminal the end the same run gives in
// a batch: the terminal's own descriptor never takes the number that one of
// the board's files would need (at 4, a readable configuration would be
// "not found").
TEST(TheTerminalGiven, ADescriptorLimitEndsARunAsInABatch) {
  if (ProgramIsEmulated) GTEST_SKIP() << "the emulator's own descriptors count against the limit";
  TempDir board;
  board.Write("areas/one.lst", "FILE1.ZIP  one\r\n");
  board.Write("two.lst", "FILE2.ZIP  two\r\n");
  board.Write("pcbfile.cfg", ConfigFor({{"AREAS/ONE.LST", "One"}, {"two.lst", "Two"}}));
  for (const int limit : {4, 5, 6, 7, 8, 12}) {
    const std::string command = "ulimit -n " + std::to_string(limit) + " && exec \"$PROGRAM\"";
    std::filesystem::remove(board / "pcbfiles.lst");
    const ProgramRun batch = RunShell(board.path(), command);
    const std::string batchList = board.Read("pcbfiles.lst");
    std::filesystem::remove(board / "pcbfiles.lst");
    PtyProgram terminal(board.path(), command);
    terminal.Drain(200, 10000);
    EXPECT_EQ(terminal.WaitForExit(10000), batch.exitCode) << "ulimit -n " << limit;
    EXPECT_EQ(board.Read("pcbfiles.lst"), batchList) << "ulimit -n " << limit;
    EXPECT_EQ(terminal.output().find("Config File Not Found!"), std::string::npos)
        << "ulimit -n " << limit;
  }
}

}  // namespace
}  // namespace quill::testing
