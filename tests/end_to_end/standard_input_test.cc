// Standard input as a listing, on the built program: read to its end once,
// a stream that cannot be read is its error, and a break that comes with its
// end is acted on before the next area.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "runtime/dos_error.h"
#include "tests/support/board_files.h"
#include "tests/support/fault_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// Once standard input has ended, a later area that reads it gets nothing
// and does not read it again (a terminal or a pipe would wait for more).
TEST_F(Faults, StandardInputIsReadToItsEndOnce) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"", "First"}, {"", "Second"}}));
  board_.Write("input", "abc");
  const ProgramRun run =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=read \"$PROGRAM\" "
               "< input > screen.out; grep -c '^read(0, .*= 0$' trace.out");
  EXPECT_EQ(run.output, "1\n") << "standard input's end was read again";
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("First") + "abc" + Heading("Second"));
}

TEST_F(Faults, AStandardInputThatCannotBeReadAndAMissingFileAtTheRootStopWithTheirNumbers) {
  struct Case {
    const char* path;
    const char* command;
    int errorNumber;
  };
  for (const Case& c :
       {Case{"", "exec \"$PROGRAM\" < adir", ErrorNumber(DosError::AccessDenied)},
        Case{"/no-such.lst", "exec \"$PROGRAM\"", ErrorNumber(DosError::FileNotFound)}}) {
    board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {c.path, "Bad"}}));
    Expect(c.command, c.errorNumber);
    EXPECT_EQ(board_.Read("pcbfiles.lst"),
              Heading("A") + "first area\r\n" + (c.path[0] == '\0' ? Heading("Bad") : ""))
        << c.command;
  }
}

TEST_F(Faults, ABreakThatArrivesWithTheEndOfStandardInputIsActedOnBeforeTheNextArea) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  // As when the writer of a pipe dies of the same Ctrl-C: the read that
  // meets the end comes back with SIGINT delivered on its way.
  board_.Write("pcbfile.cfg", ConfigFor({{"", "Standard input"}, {"a.lst", "A"}}));
  const std::vector<std::string> reads = TracedCalls(board_.path(), "read");
  const auto end = std::find_if(reads.begin(), reads.end(), [](const std::string& call) {
    return call.starts_with("read(0, \"\", 128)") && call.ends_with("= 0");
  });
  ASSERT_NE(end, reads.end());
  const ProgramRun run =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e trace=read -e "
               "inject=read:signal=SIGINT:when=" +
                   std::to_string(end - reads.begin() + 1) + " \"$PROGRAM\"");
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, "Adding  to pcbfiles.lst\n^C\n");
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Standard input"));
}

// Another program made standard input non-blocking (the O_NONBLOCK of a
// pipe's reader that a parent shares): a read before the writer gives
// anything answers EAGAIN. The run waits for the bytes, spending no
// processor time on the wait, and neither fails with 162 nor loses them.
TEST_F(Faults, ANonBlockingStandardInputIsWaitedForNeverSpunOn) {
  if (std::system("python3 -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs python3";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"", "From a pipe"}}));
  // The writer is held by the shell, so the pipe never ends; the bytes come
  // a second after the program starts, and end the text with 0x1A. The
  // program's processor time is its own, from wait4.
  const ProgramRun run =
      RunShell(board_.path(),
               "mkfifo in; exec 3<>in; ( sleep 1; printf 'late\\032' >&3 ) & "
               "python3 -c 'import fcntl, os, sys\n"
               "fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)\n"
               "pid = os.fork()\n"
               "if pid == 0: os.execv(sys.argv[1], [sys.argv[1]])\n"
               "_, status, usage = os.wait4(pid, 0)\n"
               "open(\"cpu\", \"w\").write(\"%.3f\" % (usage.ru_utime + usage.ru_stime))\n"
               "sys.exit(os.waitstatus_to_exitcode(status))' \"$PROGRAM\" < in");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "first area\r\n" + Heading("From a pipe") + "late");
  // (An emulated program's processor time is mostly the emulator's own.)
  if (!ProgramIsEmulated) {
    EXPECT_LT(std::stod(board_.Read("cpu")), 0.5) << "the second's wait was spun on";
  }
}

// A read of standard input that answers EAGAIN (a non-blocking descriptor
// whose bytes another reader took first) is no error: it is waited on and
// read again.
TEST_F(Faults, AReadOfStandardInputThatAnswersEagainIsReadAgain) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"", "Standard input"}}));
  board_.Write("input", "abc");
  // Which read is the first of standard input, then that read failed.
  const std::string readInput = "ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=read ";
  const ProgramRun traced =
      RunShell(board_.path(), readInput +
                                  "-o trace.out \"$PROGRAM\" < input >/dev/null; "
                                  "grep -n '^read(0,' trace.out | head -1");
  const std::size_t colon = traced.output.find(':');
  ASSERT_NE(colon, std::string::npos) << "standard input was read: " << traced.output;
  const ProgramRun run =
      RunShell(board_.path(), readInput + "-o /dev/null -e inject=read:error=EAGAIN:when=" +
                                  traced.output.substr(0, colon) + " \"$PROGRAM\" < input");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "first area\r\n" + Heading("Standard input") + "abc");
}

}  // namespace
}  // namespace quill::testing
