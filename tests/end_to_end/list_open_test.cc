// The list's open on the built program: a list that is, or may be, an input
// of the run is refused before a byte of it is cut, whatever name, link or
// race led to it; every other list is made, through links too.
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

#include "tests/support/fault_fixture.h"

namespace quill::testing {
namespace {

// The DOS reading of a listing's name needs a descriptor for its directory:
// with none left, whether the list is that listing cannot be told, and the
// list is refused before it is cut.
TEST_F(Faults, AListingThatCannotBeLookedAtIsTakenAsTheList) {
  if (ProgramIsEmulated) GTEST_SKIP() << "the emulator's own descriptors count against the limit";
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
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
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

// The list's open goes on where the exclusive create meets a name that is
// there after all, and its cut is repeated when a signal interrupts it.
TEST_F(Faults, TheListIsMadeThroughADanglingLinkAndItsCutSurvivesASignal) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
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

TEST_F(Faults, TheLinkCheckSeesTheFileThatTheDosReadingOfANameFinds) {
  ASSERT_EQ(symlink("a.lst", (board_ / "pcbfiles.lst").c_str()), 0);
  board_.Write("pcbfile.cfg", ConfigFor({{"A.LST", "A"}}));
  Expect("exec \"$PROGRAM\"", ErrorNumber(DosError::AccessDenied));
  EXPECT_EQ(board_.Read("a.lst"), "first area\r\n");
}

// The DOS reading reads each directory once a run, however many names of
// it the board has (each looked at twice: before the list is cut, and at its
// open), so that a board's cost does not grow with the files beside its
// listings. Here "." and "areas" are read, once each: two getdents64 calls a
// directory, the second at its end.
TEST_F(Faults, EachDirectoryIsReadOnceForAllTheDosNamesInIt) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("areas/one.lst", "one\r\n");
  board_.Write("areas/two.lst", "two\r\n");
  board_.Write("areas/three.lst", "three\r\n");
  board_.Write("pcbfiles.lst", "old list\r\n");
  board_.Write("pcbfile.cfg", ConfigFor({{"AREAS\\ONE.LST", "One"},
                                         {"AREAS\\TWO.LST", "Two"},
                                         {"AREAS\\THREE.LST", "Three"}}));
  EXPECT_EQ(TracedCalls(board_.path(), "getdents64").size(), 4u);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("One") + "one\r\n" + Heading("Two") + "two\r\n" +
                                             Heading("Three") + "three\r\n");
}

}  // namespace
}  // namespace quill::testing
