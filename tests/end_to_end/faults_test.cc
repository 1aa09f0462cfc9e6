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
#include "tests/support/fault_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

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
                        Case{"PCBFILES.LST", ErrorNumber(DosError::AccessDenied)},
                        // A device that is no terminal is no listing: it
                        // would be copied until the disk is full.
                        Case{"/dev/zero", ErrorNumber(DosError::AccessDenied)},
                        Case{"/dev/full", ErrorNumber(DosError::AccessDenied)},
                        Case{"/dev/urandom", ErrorNumber(DosError::AccessDenied)},
                        Case{"/dev/null", ErrorNumber(DosError::AccessDenied)}}) {
    board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {c.path, "Bad"}}));
    const ProgramRun run = Expect("exec \"$PROGRAM\"", c.errorNumber);
    EXPECT_EQ(run.output.find("Adding " + std::string(c.path)), std::string::npos) << c.path;
    EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n") << c.path;
    // At that listing's turn, its open (0003:0004), never before the areas
    // ahead of it; a listing that is the list (there from the row before)
    // is refused before the list is cut (0003:0002).
    const bool theList = std::string(c.path).ends_with("pcbfiles.lst") ||
                         std::string(c.path).ends_with("PCBFILES.LST");
    EXPECT_NE(run.output.find(theList ? " at 0003:0002." : " at 0003:0004."), std::string::npos)
        << c.path << ": " << run.output;
  }
}

TEST_F(Faults, TooManyOpenFilesStopsWith4) {
  if (ProgramIsEmulated) GTEST_SKIP() << "the emulator's own descriptors count against the limit";
  // Descriptors 0 to 3: the configuration takes the last one, the list finds none.
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  // (The leak check of a sanitizer build needs descriptors of its own at exit.)
  Expect("ulimit -n 4 && ASAN_OPTIONS=detect_leaks=0 exec \"$PROGRAM\"",
         ErrorNumber(DosError::TooManyOpenFiles));
}

TEST_F(Faults, AListingThatVanishesOrTurnsIntoADirectoryAfterTheConfigurationWasRead) {
  // The first listing is a FIFO: the program reads it, after the
  // configuration and the looks at every listing's name, until the test has
  // changed the second listing. The test's open of the FIFO for writing
  // returns only once the program holds it open: a change made before that
  // could meet the looks halfway (a name missing to its look and there in
  // its directory), which refuse the run with 2.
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
    const ProgramRun run =
        RunShell(board_.path(),
                 "rc=$(mktemp); mkfifo wait.fifo; { \"$PROGRAM\"; echo $? > \"$rc\"; } & "
                 "exec 3> wait.fifo; " +
                     std::string(c.change) +
                     "; exec 3>&-; wait; rm -f wait.fifo; code=$(cat "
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

// The log is not worth the list: a transcript that cannot be written stops
// being written, the list is made to its end, and then the run stops with
// the log's error, located at the statement whose write failed first (the
// first area's Adding line). Each log here fails from its first row on.
TEST_F(Faults, ALogThatFailsCostsNothingOfTheList) {
  board_.Write("b.lst", std::string(3000, 'b') + "\r\n");
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"b.lst", "B"}}));
  board_.Write("pcbfiles.lst", "the list of the night before\r\n");
  const std::string list =
      Heading("A") + "first area\r\n" + Heading("B") + std::string(3000, 'b') + "\r\n";
  const auto before = Snapshot(board_);
  // The reader is gone before the program starts (a `| logger` that died).
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  EXPECT_EQ(RunWithStandardOutput(board_.path(), pipeEnds[1]),
            ErrorNumber(DosError::HardwareFailure));
  close(pipeEnds[1]);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), list) << "a pipe without a reader";
  EXPECT_TRUE(Snapshot(board_) == before);
  // A log on a full disk.
  board_.Write("pcbfiles.lst", "the list of the night before\r\n");
  ProgramRun run = RunShell(board_.path(), "exec \"$PROGRAM\" > /dev/full");
  EXPECT_EQ(run.exitCode, ErrorNumber(DosError::DiskFull));
  EXPECT_EQ(board_.Read("pcbfiles.lst"), list) << "a full disk";
  // Only the log's first write fails, so that the fatal-stop line, written
  // after the list, can be read: it names the Adding line's statement.
  if (StraceReachesTheProgram()) {
    board_.Write("pcbfiles.lst", "the list of the night before\r\n");
    run = RunShell(board_.path(),
                   "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e trace=write "
                   "-e inject=write:error=ENOSPC:when=1 \"$PROGRAM\"");
    EXPECT_EQ(run.exitCode, ErrorNumber(DosError::DiskFull));
    EXPECT_EQ(run.output, "Runtime error 101 at 0003:0006.\r\n");
    EXPECT_EQ(board_.Read("pcbfiles.lst"), list) << "one failed write of the log";
  }
  EXPECT_TRUE(Snapshot(board_) == before);
}

// A write of the log that takes nothing and says no error (a device that
// takes no more) is a device write fault (160), not a write tried again for
// ever; the list is made all the same, as for every failed log.
TEST_F(Faults, ALogWriteThatTakesNothingIsAFaultAndNotAWriteForEver) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  const ProgramRun run =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 exec timeout -s KILL 20 strace -qq -o /dev/null "
               "-e trace=write -e inject=write:retval=0:when=1 \"$PROGRAM\"");
  EXPECT_EQ(run.exitCode, ErrorNumber(DosError::DeviceWriteFault)) << "137: written for ever";
  EXPECT_EQ(run.output, "Runtime error 160 at 0003:0006.\r\n");
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n");
}

// A break that comes in the animation's last pause, a moment from the end
// of a batch run, is still a break: the last drawing takes it, and the run
// ends with ^C and 255, not 0. (strace sends SIGINT as the last pause
// begins: the pauses are real here.)
TEST_F(Faults, ABreakInTheLastPauseEndsTheRunWith255) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  UseRealPauses();
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  const ProgramRun pauses =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=clock_nanosleep "
               "\"$PROGRAM\" > /dev/null; grep -c '^clock_nanosleep' trace.out; rm trace.out");
  const int last = std::stoi(pauses.output);
  ASSERT_GT(last, 1);
  const ProgramRun run =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e "
               "trace=clock_nanosleep -e inject=clock_nanosleep:signal=SIGINT:when=" +
                   std::to_string(last) + " \"$PROGRAM\"");
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_TRUE(run.output.ends_with("^C\n")) << run.output;
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n");
}

// A wait whose hold of every signal fails waits with the mask as it is, and
// gives back nothing it never read: after the failed hold (made by strace),
// no mask is set before the next hold. The run goes on as ever.
TEST_F(Faults, AFailedHoldOfTheSignalsIsNotFollowedByARestore) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"", "From a pipe"}}));
  const std::string feed = "(sleep 0.3; printf 'late\\032') | ";
  const std::string traced =
      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=rt_sigprocmask,ppoll ";
  // The hold that goes before the wait for standard input: its number
  // among the program's changes of the mask.
  const ProgramRun counted = RunShell(
      board_.path(), feed + traced +
                         "\"$PROGRAM\" > /dev/null; "
                         "awk '/^ppoll/ {exit} /^rt_sigprocmask/ {n++} END {print n}' trace.out");
  ASSERT_EQ(counted.exitCode, 0) << counted.output;
  const int hold = std::stoi(counted.output);
  ASSERT_GT(hold, 0);
  const ProgramRun run =
      RunShell(board_.path(), feed + traced + "-e inject=rt_sigprocmask:error=EINVAL:when=" +
                                  std::to_string(hold) + " \"$PROGRAM\" > /dev/null");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("From a pipe") + "late");
  const std::string trace = board_.Read("trace.out");
  const std::size_t failed = trace.find("(INJECTED)");
  ASSERT_NE(failed, std::string::npos);
  const std::size_t nextChange = trace.find("rt_sigprocmask(", failed);
  if (nextChange != std::string::npos) {
    EXPECT_FALSE(trace.compare(nextChange, 27, "rt_sigprocmask(SIG_SETMASK,") == 0)
        << "a mask never read was set: " << trace.substr(failed, 300);
  }
}

// A title whose read fails is reported at the title's location: the path
// fills the first 128-byte block, the title's bytes are in the second.
TEST_F(Faults, AFailedReadOfATitleIsReportedAtTheTitlesLocation) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write(std::string(126, 'p'), "");
  board_.Write("pcbfile.cfg", std::string(126, 'p') + "\r\nTitle\r\n");
  const ProgramRun run = Expect(
      "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -P pcbfile.cfg -e trace=read -e "
      "inject=read:error=EIO:when=2 \"$PROGRAM\"",
      ErrorNumber(DosError::DeviceReadFault));
  EXPECT_NE(run.output.find(" at 0002:0004."), std::string::npos) << run.output;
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
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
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

TEST_F(Faults, AFileWhoseIdentityCannotBeToldIsNeverCopiedIntoTheList) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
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

// Where the timer that bounds each look for a FIFO's writer cannot be set,
// a writer that came, wrote and went before the look is not waited for
// again: the bytes it left are the listing. (The first look for bytes
// answers "none yet" and is held back a moment, while the writer writes and
// goes; then the timer's first setting fails.)
TEST_F(Faults, AFifoWhoseWriterCameAndWentIsReadWhereTheTimerCannotBeSet) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"fed.fifo", "Fed"}}));
  const ProgramRun run = RunShell(
      board_.path(),
      "mkfifo fed.fifo; { exec 3>fed.fifo; sleep 0.2; printf 'FED.ZIP\\r\\n' >&3; } & "
      "ASAN_OPTIONS=detect_leaks=0 timeout -s KILL 10 strace -qq -o /dev/null "
      "-e trace=ppoll,timer_settime -e inject=ppoll:delay_exit=600000:when=1 "
      "-e inject=timer_settime:error=ENOENT:when=1 \"$PROGRAM\" > screen.out; code=$?; wait; "
      "exit $code");
  EXPECT_EQ(run.exitCode, 0) << "137: the run waited for a writer that had gone";
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "first area\r\n" + Heading("Fed") + "FED.ZIP\r\n");
}

// The same writer, with the timer's signal out of the program's reach as
// its parent left it: every real-time signal held (the program lets its own
// in), or no room for a pending signal at all (no timer can be made, and
// the first byte or the end tells).
TEST_F(Faults, AFifoWhoseWriterCameAndWentIsReadWhereTheParentKeepsTheTimerSignalOut) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"fed.fifo", "Fed"}}));
  const std::string holdRealTimeSignals =
      "python3 -c 'import os, signal, sys; signal.pthread_sigmask(signal.SIG_BLOCK, "
      "range(signal.SIGRTMIN, signal.SIGRTMAX + 1)); os.execvp(sys.argv[1], sys.argv[1:])' ";
  // (strace makes timers of its own: the limit is set inside it.)
  const std::string strace =
      "strace -qq -o /dev/null -e trace=ppoll -e inject=ppoll:delay_exit=600000:when=1 ";
  for (const std::string& parent :
       {holdRealTimeSignals + strace, strace + "prlimit --sigpending=0 "}) {
    std::filesystem::remove(board_ / "fed.fifo");
    const ProgramRun run =
        RunShell(board_.path(),
                 "mkfifo fed.fifo; { exec 3>fed.fifo; sleep 0.2; printf 'FED.ZIP\\r\\n' >&3; } & "
                 "ASAN_OPTIONS=detect_leaks=0 timeout -s KILL 10 " +
                     parent + "\"$PROGRAM\" > screen.out; code=$?; wait; exit $code");
    EXPECT_EQ(run.exitCode, 0) << parent << ": 137, the run waited for a writer that had gone";
    EXPECT_EQ(board_.Read("pcbfiles.lst"),
              Heading("A") + "first area\r\n" + Heading("Fed") + "FED.ZIP\r\n")
        << parent;
  }
}

TEST_F(Faults, TheCopyReadsAndWritesWhole128ByteBlocksAndStopsAtTheEndOfText) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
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

}  // namespace
}  // namespace quill::testing
