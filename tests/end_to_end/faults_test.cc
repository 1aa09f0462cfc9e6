// Faults on the built program: each ends with its error number as exit code
// and the documented message, never by a signal and never in a hang, and
// leaves the configuration and the listings as they were, bytes and times.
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
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// Every file of a board but the list: its bytes and its modification time.
std::map<std::string, std::pair<std::string, std::int64_t>> Snapshot(const TempDir& board) {
  std::map<std::string, std::pair<std::string, std::int64_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
    if (!entry.is_regular_file() || entry.path().filename() == "pcbfiles.lst") continue;
    struct stat status {};
    stat(entry.path().c_str(), &status);
    files[entry.path().string()] = {ReadFileBytes(entry.path().string()),
                                    status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
  }
  return files;
}

std::string FatalLine(const std::string& output) {
  const size_t start = output.rfind("Runtime error ");
  return start == std::string::npos ? "<none>" : output.substr(start, 17);
}

std::string ErrorLine(int number) {
  char line[32];
  std::snprintf(line, sizeof line, "Runtime error %03d", number);
  return line;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.Write("a.lst", "first area\r\n");
    board_.Write("adir/x", "");
  }
  // Runs `command` and checks the exit code, the fatal-stop line and that
  // nothing but the list changed.
  ProgramRun Expect(const std::string& command, int errorNumber) {
    const auto before = Snapshot(board_);
    ProgramRun run = RunShell(board_.path(), command);
    EXPECT_EQ(run.signal, 0) << "ended by a signal";
    EXPECT_EQ(run.exitCode, errorNumber) << run.output;
    EXPECT_EQ(FatalLine(run.output), ErrorLine(errorNumber)) << run.output;
    EXPECT_TRUE(Snapshot(board_) == before) << "a configuration or listing changed";
    return run;
  }
  TempDir board_;
};

TEST_F(Faults, TheListOnAFullDiskStopsWith101) {
  board_.Write("big.lst", std::string(1000, 'b'));
  board_.Write("pcbfile.cfg", ConfigFor({{"big.lst", "Big"}}));
  ASSERT_EQ(symlink("/dev/full", (board_ / "pcbfiles.lst").c_str()), 0);
  const ProgramRun run = Expect("exec \"$PROGRAM\"", ErrorNumber(DosError::DiskFull));
  EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "Adding big.lst to pcbfiles.lst");
}

TEST_F(Faults, ListingsThatCannotBeOpenedStopWithTheirErrorNumber) {
  board_.Write("twins/a.lst", "");
  board_.Write("twins/A.LST", "");
  struct Case {
    const char* path;
    int errorNumber;
  };
  for (const Case& c : {Case{"adir", ErrorNumber(DosError::AccessDenied)},
                        Case{"nodir/x.lst", ErrorNumber(DosError::PathNotFound)},
                        Case{"a.lst/x", ErrorNumber(DosError::PathNotFound)},
                        Case{"none.lst", ErrorNumber(DosError::FileNotFound)},
                        Case{"./pcbfiles.lst", ErrorNumber(DosError::AccessDenied)},
                        // Names written on DOS: no single file is not found;
                        // a missing directory, whichever separator, and a
                        // drive letter are path not found, as on DOS.
                        Case{"TWINS\\a.Lst", ErrorNumber(DosError::FileNotFound)},
                        Case{"NODIR\\X.LST", ErrorNumber(DosError::PathNotFound)},
                        Case{"C:\\PCB\\A.LST", ErrorNumber(DosError::PathNotFound)},
                        Case{"PCBFILES.LST", ErrorNumber(DosError::AccessDenied)}}) {
    board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {c.path, "Bad"}}));
    const ProgramRun run = Expect("exec \"$PROGRAM\"", c.errorNumber);
    EXPECT_EQ(run.output.find("Adding " + std::string(c.path)), std::string::npos) << c.path;
    EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n") << c.path;
  }
}

TEST_F(Faults, TooManyOpenFilesStopsWith4) {
  // Descriptors 0 to 3: the configuration takes the last one, the list finds none.
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  // (The leak check of a sanitizer build needs descriptors of its own at exit.)
  Expect("ulimit -n 4 && ASAN_OPTIONS=detect_leaks=0 exec \"$PROGRAM\"",
         ErrorNumber(DosError::TooManyOpenFiles));
}

// The DOS reading of a listing's name needs a descriptor for its directory:
// with none left, whether the list is that listing cannot be told, and the
// list is refused before it is cut.
TEST_F(Faults, AListingThatCannotBeLookedAtIsTakenAsTheList) {
  board_.Write("areas/one.lst", "FILE1.ZIP  one\r\n");
  board_.Write("areas/two.lst", "FILE2.ZIP  two\r\n");
  board_.Write("pcbfile.cfg", ConfigFor({{"AREAS/ONE.LST", "One"}, {"AREAS/TWO.LST", "Two"}}));
  const ProgramRun run = Expect(
      "ln areas/two.lst pcbfiles.lst && ulimit -n 5 && ASAN_OPTIONS=detect_leaks=0 exec "
      "\"$PROGRAM\"",
      ErrorNumber(DosError::TooManyOpenFiles));
  EXPECT_NE(run.output.find(" at 0003:0002."), std::string::npos) << run.output;
  EXPECT_EQ(board_.Read("areas/two.lst"), "FILE2.ZIP  two\r\n");
}

// The DOS reading's calls may fail and leave errno set (here glibc's own
// getrandom as malloc starts): the open that creates the list looks at its
// own errno, and the board gets its list.
TEST_F(Faults, AnErrnoLeftByAnotherCallNeverFailsTheOpenOfTheList) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  // (The pause shim, a C++ library, would start malloc before the program.)
  UseRealPauses();
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  for (const char* error : {"EAGAIN", "ENOSYS"}) {
    std::filesystem::remove(board_ / "pcbfiles.lst");
    const ProgramRun run = RunShell(
        board_.path(), std::string("ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e "
                                   "trace=getrandom -e inject=getrandom:error=") +
                           error + " \"$PROGRAM\"");
    EXPECT_EQ(run.exitCode, 0) << error << "\n" << run.output;
    EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n") << error;
  }
}

// Standard input is an input only where an area reads it.
TEST_F(Faults, TheListAsStandardInputIsRebuiltWhenNoAreaReadsIt) {
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  board_.Write("pcbfiles.lst", "old list");
  const ProgramRun run = RunShell(board_.path(), "exec \"$PROGRAM\" < pcbfiles.lst");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n");
}

TEST_F(Faults, AListingThatVanishesOrTurnsIntoADirectoryAfterTheConfigurationWasRead) {
  // The first listing is a FIFO: the program waits in it, after the
  // configuration was read, until the test has changed the second listing.
  struct Case {
    const char* change;
    int errorNumber;
  };
  for (const Case& c : {Case{"rm b.lst", ErrorNumber(DosError::FileNotFound)},
                        Case{"rm b.lst && mkdir b.lst", ErrorNumber(DosError::AccessDenied)}}) {
    board_.Write("b.lst", "second\r\n");
    std::filesystem::remove_all(board_ / "b.lst");
    board_.Write("b.lst", "second\r\n");
    board_.Write("pcbfile.cfg", ConfigFor({{"wait.fifo", "Waits"}, {"b.lst", "B"}}));
    const ProgramRun run = RunShell(
        board_.path(), "rc=$(mktemp); mkfifo wait.fifo; { \"$PROGRAM\"; echo $? > \"$rc\"; } & " +
                           std::string(c.change) +
                           "; exec 3> wait.fifo; exec 3>&-; wait; rm -f wait.fifo; code=$(cat "
                           "\"$rc\"); rm \"$rc\"; exit $code");
    EXPECT_EQ(run.exitCode, c.errorNumber) << c.change;
    EXPECT_EQ(FatalLine(run.output), ErrorLine(c.errorNumber)) << c.change;
    EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Waits")) << c.change;
  }
}

TEST_F(Faults, ClosedStandardStreamsNeverBecomeTheListOrTheConfiguration) {
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"", "Standard input"}}));
  const ProgramRun run = RunShell(board_.path(), "exec \"$PROGRAM\" <&- >&- 2>&-");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "first area\r\n" + Heading("Standard input"));
}

TEST_F(Faults, AClosedPipeOnStandardOutputIsAnErrorNumberNotADeadlySignal) {
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  const auto before = Snapshot(board_);
  // The reader is gone before the program writes its transcript.
  const ProgramRun run = RunShell(board_.path(),
                                  "rc=$(mktemp) && { \"$PROGRAM\"; echo $? > \"$rc\"; } | true; "
                                  "code=$(cat \"$rc\"); rm \"$rc\"; exit $code");
  EXPECT_EQ(run.exitCode, ErrorNumber(DosError::HardwareFailure));
  EXPECT_TRUE(Snapshot(board_) == before);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n") << "the list is complete";
}

// The list's open goes on where the exclusive create meets a name that is
// there after all, and its cut is repeated when a signal interrupts it.
TEST_F(Faults, TheListIsMadeThroughADanglingLinkAndItsCutSurvivesASignal) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  const std::string list = Heading("A") + "first area\r\n";
  ProgramRun run = RunShell(board_.path(), "ln -s made.lst pcbfiles.lst && exec \"$PROGRAM\"");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(board_.Read("made.lst"), list) << "created through the link";
  board_.Write("old.lst", "an old list, longer than the new one\r\n");
  std::filesystem::remove(board_ / "pcbfiles.lst");
  std::filesystem::rename(board_ / "old.lst", board_ / "pcbfiles.lst");
  run = RunShell(board_.path(),
                 "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e trace=ftruncate -e "
                 "inject=ftruncate:error=EINTR:when=1 \"$PROGRAM\"");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(board_.Read("pcbfiles.lst"), list) << "the cut was not made again";
}

// Once standard input has ended, a later area that reads it gets nothing
// and does not read it again (a terminal or a pipe would wait for more).
TEST_F(Faults, StandardInputIsReadToItsEndOnce) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"", "First"}, {"", "Second"}}));
  board_.Write("input", "abc");
  const ProgramRun run =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=read \"$PROGRAM\" "
               "< input > screen.out; grep -c '^read(0, .*= 0$' trace.out");
  EXPECT_EQ(run.output, "1\n") << "standard input's end was read again";
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("First") + "abc" + Heading("Second"));
}

// A title whose read fails is reported at the title's location: the path
// fills the first 128-byte block, the title's bytes are in the second.
TEST_F(Faults, AFailedReadOfATitleIsReportedAtTheTitlesLocation) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  board_.Write(std::string(126, 'p'), "");
  board_.Write("pcbfile.cfg", std::string(126, 'p') + "\r\nTitle\r\n");
  const ProgramRun run = Expect(
      "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -P pcbfile.cfg -e trace=read -e "
      "inject=read:error=EIO:when=2 \"$PROGRAM\"",
      ErrorNumber(DosError::DeviceReadFault));
  EXPECT_NE(run.output.find(" at 0002:0004."), std::string::npos) << run.output;
}

TEST_F(Faults, AListThatIsAnInputOfTheRunIsRefusedBeforeAByteIsCutOrWritten) {
  const std::string config = ConfigFor({{"b.lst", "B"}, {"a.lst", "A"}, {"", "Standard input"}});
  board_.Write("pcbfile.cfg", config);
  board_.Write("b.lst", "second\r\n");
  const std::string refused = "Runtime error 005 at 0003:0002.\r\n";
  struct Case {
    std::string command;
    std::string listAfter;  // what "pcbfiles.lst" holds afterwards
    std::string output;     // what the program wrote on standard output
  };
  for (const Case& c :
       {Case{"ln -s a.lst pcbfiles.lst && exec \"$PROGRAM\"", "first area\r\n", refused},
        Case{"ln a.lst pcbfiles.lst && exec \"$PROGRAM\"", "first area\r\n", refused},
        Case{"ln -s pcbfile.cfg pcbfiles.lst && exec \"$PROGRAM\"", config, refused},
        Case{"ln pcbfile.cfg pcbfiles.lst && exec \"$PROGRAM\"", config, refused},
        // Standard input is the list: the area that reads it would copy
        // the list into itself.
        Case{"echo old > pcbfiles.lst && exec \"$PROGRAM\" < pcbfiles.lst", "old\n", refused},
        // Standard output is the list: the transcript would be mixed into
        // it; the fatal-stop line goes where the user sent the output.
        Case{"exec \"$PROGRAM\" > pcbfiles.lst", refused, ""},
        Case{"echo old > pcbfiles.lst && exec \"$PROGRAM\" >> pcbfiles.lst", "old\n" + refused,
             ""}}) {
    std::filesystem::remove(board_ / "pcbfiles.lst");
    const auto before = Snapshot(board_);
    const ProgramRun run = RunShell(board_.path(), c.command);
    EXPECT_EQ(run.signal, 0) << c.command;
    EXPECT_EQ(run.exitCode, ErrorNumber(DosError::AccessDenied)) << c.command;
    EXPECT_EQ(run.output, c.output) << c.command;
    EXPECT_EQ(board_.Read("pcbfiles.lst"), c.listAfter) << c.command;
    EXPECT_TRUE(Snapshot(board_) == before) << "an input changed: " << c.command;
  }
}

TEST_F(Faults, ALinkToAListingSwappedInAsTheListIsOpenedNeverHarmsTheListing) {
  // The run stops with 2 at its second listing, or with 5 when it opened the
  // link: either way at once, with no animation.
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"missing.lst", "Missing"}}));
  const std::string list = board_ / "pcbfiles.lst";
  const std::string staged = board_ / "staged.lnk";
  const std::string listing = board_ / "a.lst";
  for (const bool hardLink : {false, true}) {
    std::atomic<bool> stop{false};
    // As fast as it can: a link to the listing becomes "pcbfiles.lst", then
    // the name is gone again, so that the program finds now a link, now none.
    std::thread swapper([&] {
      while (!stop.load()) {
        const int made =
            hardLink ? link(listing.c_str(), staged.c_str()) : symlink("a.lst", staged.c_str());
        if (made == 0) rename(staged.c_str(), list.c_str());
        unlink(list.c_str());
      }
    });
    int damaged = 0;
    int refused = 0;
    for (int run = 0; run < 150; ++run) {
      const ProgramRun result = RunShell(board_.path(), "exec \"$PROGRAM\"");
      if (result.exitCode == ErrorNumber(DosError::AccessDenied)) ++refused;
      if (board_.Read("a.lst") != "first area\r\n") {
        ++damaged;
        board_.Write("a.lst", "first area\r\n");
      }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(damaged, 0) << (hardLink ? "hard" : "symbolic") << " links, " << refused
                          << " runs refused the link";
  }
}

TEST_F(Faults, AWritePastTheFileSizeLimitStopsWith101) {
  const std::string listing(std::size_t{80} * 1024, 'b');
  board_.Write("big.lst", listing);
  board_.Write("pcbfile.cfg", ConfigFor({{"big.lst", "Big"}}));
  // A whole number of blocks, and a limit inside a block: the write that
  // stores fewer bytes than asked is a full disk too, even when it is the
  // last one (the list's end, written at its close, crosses the limit).
  struct Case {
    std::size_t limit;
    std::size_t listingSize;
  };
  for (const Case& c : {Case{10240, listing.size()}, Case{10000, listing.size()},
                        Case{10000, 10050 - Heading("Big").size()}}) {
    board_.Write("big.lst", listing.substr(0, c.listingSize));
    Expect("exec prlimit --fsize=" + std::to_string(c.limit) + " \"$PROGRAM\"",
           ErrorNumber(DosError::DiskFull));
    EXPECT_EQ(board_.Read("pcbfiles.lst"), (Heading("Big") + listing).substr(0, c.limit))
        << c.limit << " " << c.listingSize;
  }
}

TEST_F(Faults, SystemErrorsBecomeTheirDosNumbersAtTheStatementThatMetThem) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  // Each errno of the table, injected where the listing is opened (the tests
  // run as root, so that permissions cannot fail on their own), then a
  // read's and the list's close's.
  const auto injected = [](const std::string& path, const std::string& call,
                           const std::string& error) {
    return "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -P " + path +
           " -e trace=" + call + " -e inject=" + call + ":error=" + error +
           " \"$PROGRAM\" 2>/dev/null";
  };
  struct Case {
    std::string command;
    int errorNumber;
    const char* location;
  };
  std::vector<Case> cases;
  for (const auto& [error, number] :
       std::vector<std::pair<std::string, DosError>>{{"ENOENT", DosError::FileNotFound},
                                                     {"ENOTDIR", DosError::PathNotFound},
                                                     {"ELOOP", DosError::PathNotFound},
                                                     {"ENAMETOOLONG", DosError::PathNotFound},
                                                     {"EMFILE", DosError::TooManyOpenFiles},
                                                     {"ENFILE", DosError::TooManyOpenFiles},
                                                     {"EACCES", DosError::AccessDenied},
                                                     {"EPERM", DosError::AccessDenied},
                                                     {"EISDIR", DosError::AccessDenied},
                                                     {"ENOSPC", DosError::DiskFull},
                                                     {"EDQUOT", DosError::DiskFull},
                                                     {"EFBIG", DosError::DiskFull},
                                                     {"EROFS", DosError::WriteProtected},
                                                     {"EIO", DosError::DeviceReadFault},
                                                     {"EINVAL", DosError::HardwareFailure}}) {
    cases.push_back({injected("a.lst", "openat", error), ErrorNumber(number), "0003:0004"});
  }
  // A failed read is an error, never the end of the text; so is a failed
  // close of the list, the last word on its writes.
  cases.push_back({injected("a.lst", "read", "EIO"), 161, "0003:0009"});
  cases.push_back({injected("pcbfiles.lst", "close", "EIO"), 160, "0003:000C"});
  for (const Case& c : cases) {
    const ProgramRun run = Expect(c.command, c.errorNumber);
    EXPECT_NE(run.output.find(std::string(" at ") + c.location + "."), std::string::npos)
        << c.command << "\n"
        << run.output;
  }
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

// (A sanitizer's leak check cannot run under strace: it is left out there.)
// The calls of one system call that `command` makes, in order, as strace saw them.
std::vector<std::string> TracedCalls(const std::string& directory, const std::string& syscall) {
  const ProgramRun run = RunShell(
      directory, "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=" + syscall +
                     " \"$PROGRAM\" >screen.out; cat trace.out; rm trace.out screen.out");
  std::vector<std::string> calls;
  for (const std::string& line : Lines(run.output)) {
    if (line.starts_with(syscall + "(")) calls.push_back(line);
  }
  return calls;
}

TEST_F(Faults, AFileWhoseIdentityCannotBeToldIsNeverCopiedIntoTheList) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  // The last look at a file's identity is the listing's, on its open: that
  // look fails, and so does every later one, so that the check that the
  // listing is not the list itself cannot be made. (Both runs start with a
  // list in place.)
  board_.Write("pcbfiles.lst", "old list");
  const std::vector<std::string> looks = TracedCalls(board_.path(), "newfstatat");
  ASSERT_FALSE(looks.empty());
  Expect(
      "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e trace=newfstatat -e "
      "inject=newfstatat:error=EIO:when=" +
          std::to_string(looks.size()) + "+ \"$PROGRAM\"",
      ErrorNumber(DosError::DeviceReadFault));
  EXPECT_EQ(board_.Read("pcbfiles.lst"), "") << "the listing was not copied";
}

TEST_F(Faults, ABreakThatArrivesWithTheEndOfStandardInputIsActedOnBeforeTheNextArea) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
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

TEST_F(Faults, TheCopyReadsAndWritesWhole128ByteBlocksAndStopsAtTheEndOfText) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  // Three blocks of listing, the 0x1A inside the third; the heading is 16 bytes.
  board_.Write("a.lst", std::string(300, 'x') + "\x1a" + std::string(50, 'y'));
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  const ProgramRun run =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=openat,read,write "
               "\"$PROGRAM\" >screen.out; cat trace.out; rm trace.out screen.out");
  // The reads of the listing and the writes of the list, in order, with
  // their sizes.
  std::string listingFd;
  std::string listFd;
  std::string shape;
  for (const std::string& line : Lines(run.output)) {
    const std::string result = line.substr(line.rfind(" = ") + 3);
    if (line.starts_with("openat(AT_FDCWD, \"a.lst\"")) listingFd = result;
    if (line.starts_with("openat(AT_FDCWD, \"pcbfiles.lst\"")) listFd = result;
    if (!listingFd.empty() && line.starts_with("read(" + listingFd + ","))
      shape += "R" + result + " ";
    if (!listFd.empty() && line.starts_with("write(" + listFd + ",")) shape += "W" + result + " ";
  }
  EXPECT_EQ(shape, "R128 W128 R128 W128 R95 W60 ") << run.output;
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + std::string(300, 'x'));
}

// A shell command that runs the program on a FIFO as standard input, which
// the program holds the writer of itself, so that it waits in its read; once
// it waits, `signal` is sent to it, then `afterwards` is run. (A background
// job would start with SIGQUIT ignored, so the sender is the background job
// and the program the shell itself.) `before` comes ahead of the program.
std::string SignalWhileWaitingForInput(const std::string& signal, const std::string& afterwards,
                                       const std::string& before = "") {
  return "mkfifo in; exec 3<>in; me=$$; "
         "( until [ -e pcbfiles.lst ] && grep -q '^State:.*S' /proc/$me/status; do sleep 0.05; "
         "done; sleep 0.3; kill -" +
         signal + " $me; " + afterwards + " ) & " + before + "exec \"$PROGRAM\" < in";
}

// A run ended by a terminating signal while it waits for standard input,
// its standard output redirected as in a nightly batch.
class EndingSignals : public Faults, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignals, LeaveTheTranscriptAndTheListAsFarAsTheyGot) {
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"", "From a pipe"}}));
  const ProgramRun run =
      RunShell(board_.path(), SignalWhileWaitingForInput(std::to_string(GetParam()), ":"));
  EXPECT_EQ(run.signal, GetParam()) << "the program died of the signal";
  EXPECT_EQ(run.output, "Adding a.lst to pcbfiles.lst\nAdding  to pcbfiles.lst\n");
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n" + Heading("From a pipe"));
}

TEST_F(Faults, TheLinkCheckSeesTheFileThatTheDosReadingOfANameFinds) {
  ASSERT_EQ(symlink("a.lst", (board_ / "pcbfiles.lst").c_str()), 0);
  board_.Write("pcbfile.cfg", ConfigFor({{"A.LST", "A"}}));
  Expect("exec \"$PROGRAM\"", ErrorNumber(DosError::AccessDenied));
  EXPECT_EQ(board_.Read("a.lst"), "first area\r\n");
}

TEST_F(Faults, ASignalThatCameIgnoredStaysIgnored) {
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"", "From a pipe"}}));
  // Started as nohup starts a job: SIGHUP ignored. The hang-up comes while
  // the program waits for standard input; then the input ends.
  const ProgramRun run = RunShell(
      board_.path(),
      SignalWhileWaitingForInput("HUP", "sleep 0.3; printf 'late\\032' > in", "trap '' HUP; "));
  EXPECT_EQ(run.signal, 0) << "not ended by the hang-up";
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "first area\r\n" + Heading("From a pipe") + "late");
}

// The signals whose default ends a process, those a kill, a timer or a
// limit sends (SIGTERM, SIGHUP, SIGQUIT, ...) and one real-time signal.
INSTANTIATE_TEST_SUITE_P(EveryEndingSignal, EndingSignals,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGPWR, SIGIO, SIGSTKFLT,
                                           SIGRTMIN + 1));

}  // namespace
}  // namespace quill::testing
