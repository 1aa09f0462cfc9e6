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
        board_.path(), std::string("ASAN_OPTIONS=detect_leaks=0 exec strace -qqq -o /dev/null -e "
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
                 "ASAN_OPTIONS=detect_leaks=0 exec strace -qqq -o /dev/null -e trace=ftruncate -e "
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

// A board moved from DOS with its listings among 30,000 other files, more
// than any fixed room for names holds: the DOS reading still reads the
// directory once, so its getdents64 calls on areas/ return, in all, the
// bytes that one reading of it returns (ls -f, read beside it).
TEST_F(Faults, ADirectoryOfThirtyThousandNamesIsReadOnce) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("areas/area001.lst", "one\r\n");
  board_.Write("areas/area002.lst", "two\r\n");
  ASSERT_EQ(
      RunShell(board_.path(), "cd areas && seq -f 'other%05g.txt' 30000 | xargs touch").exitCode,
      0);
  board_.Write("pcbfiles.lst", "old list\r\n");
  board_.Write("pcbfile.cfg",
               ConfigFor({{"AREAS\\AREA001.LST", "One"}, {"AREAS\\AREA002.LST", "Two"}}));
  // The bytes that the getdents64 calls of `command` on areas/ returned.
  const auto bytesRead = [this](const std::string& command) {
    const ProgramRun traced =
        RunShell(board_.path(),
                 "ASAN_OPTIONS=detect_leaks=0 strace -qq -y -o ../areas.trace -e "
                 "trace=getdents64 " +
                     command + " >/dev/null; cat ../areas.trace; rm ../areas.trace");
    long long bytes = 0;
    for (const std::string& line : Lines(traced.output)) {
      if (line.starts_with("getdents64(") && line.find("/areas>") != std::string::npos) {
        bytes += std::stoll(line.substr(line.rfind("= ") + 2));
      }
    }
    return bytes;
  };
  const long long once = bytesRead("ls -f areas");
  EXPECT_GT(once, 30000 * 20);
  EXPECT_EQ(bytesRead("\"$PROGRAM\""), once);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("One") + "one\r\n" + Heading("Two") + "two\r\n");
}

// The room for a directory's names is taken as they are read; where the
// system has none to give, the look fails with 8 (not enough memory) and
// refuses, before the list is cut: at the first room taken, and in the
// middle of a directory's names (30,000 of them, past the first room the
// heap gives). brk answers that the break did not move, and the mmap calls
// after the start-up's, from the first or the second on, answer ENOMEM.
TEST_F(Faults, NoMemoryForADirectorysNamesRefusesTheListBeforeItIsCut) {
#ifdef QUILL_SANITIZED
  GTEST_SKIP() << "a sanitizer's allocator maps memory of its own, and ends the run where none "
                  "comes";
#endif
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("areas/comm.lst", "comm\r\n");
  board_.Write("pcbfile.cfg", ConfigFor({{"AREAS\\COMM.LST", "Comm"}}));
  // The mmap calls before the program's first file call are the loader's.
  const ProgramRun trace =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=openat,mmap "
               "\"$PROGRAM\" >/dev/null; sed -n '1,/pcbfile.cfg/p' trace.out | "
               "grep -c '^mmap('; rm trace.out");
  const int startUpMaps = std::stoi(trace.output);
  for (const int heapMapsGiven : {0, 1}) {
    if (heapMapsGiven == 1) {
      ASSERT_EQ(RunShell(board_.path(), "cd areas && seq -f 'other%05g.txt' 30000 | xargs touch")
                    .exitCode,
                0);
    }
    board_.Write("pcbfiles.lst", "old list\r\n");
    const ProgramRun run =
        RunShell(board_.path(),
                 "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e trace=brk,mmap "
                 "-e inject=brk:retval=0 -e inject=mmap:error=ENOMEM:when=" +
                     std::to_string(startUpMaps + 1 + heapMapsGiven) + "+ \"$PROGRAM\"");
    EXPECT_EQ(run.exitCode, ErrorNumber(DosError::NotEnoughMemory)) << heapMapsGiven << run.output;
    EXPECT_EQ(FatalLine(run.output), ErrorLine(8)) << heapMapsGiven;
    EXPECT_NE(run.output.find(" at 0003:0002."), std::string::npos) << heapMapsGiven;
    EXPECT_EQ(board_.Read("pcbfiles.lst"), "old list\r\n") << heapMapsGiven;
  }
}

// A directory read that a signal cuts short (SIGWINCH from a resized
// window, made here by strace) is read again, not a failed look; a list
// whose own DOS reading fails (its directory cannot be read) is refused with
// that error, and no list is made in its place.
TEST_F(Faults, ADirectoryReadIsRepeatedAfterASignalAndAListWhoseReadingFailsIsRefused) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("areas/comm.lst", "comm\r\n");
  board_.Write("pcbfile.cfg", ConfigFor({{"AREAS\\COMM.LST", "Comm"}}));
  for (const char* when : {"1", "2"}) {
    std::filesystem::remove(board_ / "pcbfiles.lst");
    const ProgramRun run = RunShell(
        board_.path(),
        std::string("ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e trace=getdents64 "
                    "-e inject=getdents64:error=EINTR:when=") +
            when + " \"$PROGRAM\"");
    EXPECT_EQ(run.exitCode, 0) << when << run.output;
    EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Comm") + "comm\r\n") << when;
  }
  std::filesystem::remove(board_ / "pcbfiles.lst");
  const ProgramRun refused =
      RunShell(board_.path(),
               "ASAN_OPTIONS=detect_leaks=0 exec strace -qqq -o /dev/null -P . -e "
               "trace=openat -e inject=openat:error=EACCES:when=1 \"$PROGRAM\"");
  EXPECT_EQ(refused.exitCode, ErrorNumber(DosError::AccessDenied)) << refused.output;
  EXPECT_NE(refused.output.find("Runtime error 005 at 0003:0001."), std::string::npos)
      << refused.output;
  EXPECT_FALSE(board_.Exists("pcbfiles.lst")) << "a list was made where one may stand";
}

// A listing that is a link to nothing is absent, rightly so, though its
// directory holds its name: the areas before it are listed, and the run
// stops at its open (2 at 0003:0004), not at the look before the cut.
TEST_F(Faults, ALinkToNothingAsAListingIsAbsentNotAContradiction) {
  ASSERT_EQ(symlink("nowhere.lst", (board_ / "dangling.lst").c_str()), 0);
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"dangling.lst", "Dangling"}}));
  board_.Write("pcbfiles.lst", "old list\r\n");
  const ProgramRun run = Expect("exec \"$PROGRAM\"", ErrorNumber(DosError::FileNotFound));
  EXPECT_NE(run.output.find("Runtime error 002 at 0003:0004."), std::string::npos) << run.output;
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n");
}

// A look by name that says "no such file" while the DOS reading of the same
// directory finds the name (a negative cache on a network share, a name
// renamed away and back meanwhile), or while a directory the reading found
// cannot be opened for that reason, is no answer: the list, here a link to
// the listing, is refused before it is cut, with the look's error. (Each
// look made to answer so once, by strace.)
TEST_F(Faults, ALookThatContradictsTheDirectoryRefusesTheList) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("areas/comm.lst", "comm\r\n");
  struct Case {
    const char* listing;  // as the configuration names it
    const char* linked;   // the file the list is a link to
    const char* injection;
    DosError error;  // the look's
  };
  for (const Case& c : {
           Case{"a.lst", "a.lst",
                "-P a.lst -e trace=newfstatat -e inject=newfstatat:error=ENOENT:when=1",
                DosError::FileNotFound},
           Case{"areas/comm.lst", "areas/comm.lst",
                "-P areas/comm.lst -e trace=newfstatat -e inject=newfstatat:error=ENOTDIR:when=1",
                DosError::PathNotFound},
           Case{"AREAS\\COMM.LST", "areas/comm.lst",
                "-P areas/ -e trace=openat -e inject=openat:error=ENOENT:when=1",
                DosError::FileNotFound},
           Case{"A.LST", "a.lst", "-P . -e trace=openat -e inject=openat:error=ENOENT:when=1",
                DosError::FileNotFound},
       }) {
    board_.Write("pcbfile.cfg", ConfigFor({{c.listing, "Linked"}}));
    std::filesystem::remove(board_ / "pcbfiles.lst");
    ASSERT_EQ(link((board_ / c.linked).c_str(), (board_ / "pcbfiles.lst").c_str()), 0);
    const std::string before = board_.Read(c.linked);
    const ProgramRun run = RunShell(
        board_.path(), std::string("ASAN_OPTIONS=detect_leaks=0 exec strace -qqq -o /dev/null ") +
                           c.injection + " \"$PROGRAM\"");
    EXPECT_EQ(run.exitCode, ErrorNumber(c.error)) << c.injection << run.output;
    EXPECT_EQ(FatalLine(run.output), ErrorLine(ErrorNumber(c.error))) << c.injection;
    EXPECT_NE(run.output.find(" at 0003:0002."), std::string::npos) << c.injection << run.output;
    EXPECT_EQ(board_.Read(c.linked), before) << c.injection << ": the listing was cut";
  }
}

// A file system whose times tick in whole seconds (ext4 with 128-byte
// inodes, as vfat, exFAT and many SMB mounts do): a listing made during the
// run in the same second as its directory's last change leaves the
// directory's times as they were, and the names read of it before (by the
// look before the list is cut) lack it. It is found all the same.
TEST(CoarseTimes, AListingMadeDuringTheRunInTheSameSecondIsFound) {
  TempDir work;
  // A loop mount needs root and a loop device: where none can be made, the
  // test cannot be run here.
  const ProgramRun made =
      RunShell(work.path(),
               "truncate -s 8M image && mkfs.ext4 -q -F -I 128 image 2>/dev/null && mkdir board && "
               "mount -o loop image board 2>/dev/null && echo mounted");
  if (made.output.find("mounted") == std::string::npos) {
    GTEST_SKIP() << "no file system with one-second times can be mounted here (needs root)";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { RunShell(path, "umount -l board"); }
  } unmount{work.path()};
  const std::string board = work / "board";
  WriteFileBytes(board + "/pcbfile.cfg",
                 ConfigFor({{"fed.fifo", "Fed"}, {"AREAS\\NEW.LST", "New"}}));
  RunShell(board, "mkdir areas && mkfifo fed.fifo");
  bool sameSecond = false;
  for (int attempt = 0; attempt < 8 && !sameSecond; ++attempt) {
    WriteFileBytes(board + "/pcbfiles.lst", "the list of the night before\r\n");
    const ProgramRun run = RunShell(
        board,
        "rm -f areas/new.lst; "
        // Just after a second begins: the directory changes, the run reads
        // it, and the listing is made, all within that second.
        "python3 -c 'import time; time.sleep(1.01 - time.time() % 1)'; "
        "touch areas/other; before=$(stat -c %Y.%Z areas); "
        "\"$PROGRAM\" > screen.out & run=$!; "
        // Returns once the run is at its first area: the look before the
        // cut has read areas/.
        "exec 3>fed.fifo; printf 'new\\r\\n' > areas/new.lst; after=$(stat -c %Y.%Z areas); "
        "printf 'FED\\r\\n' >&3; exec 3>&-; wait $run; echo code=$?; "
        "[ \"$before\" = \"$after\" ] && echo same; cat screen.out");
    sameSecond = run.output.find("same\n") != std::string::npos;
    if (!sameSecond) continue;
    EXPECT_NE(run.output.find("code=0\n"), std::string::npos) << run.output;
    EXPECT_EQ(ReadWholeFile(board + "/pcbfiles.lst"),
              Heading("Fed") + "FED\r\n" + Heading("New") + "new\r\n");
  }
  if (!sameSecond) GTEST_SKIP() << "the clock's second ticked during every attempt";
}

}  // namespace
}  // namespace quill::testing
