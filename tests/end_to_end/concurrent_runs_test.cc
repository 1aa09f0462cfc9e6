// Two runs in one board (a cron run and a run by hand, a run that outlives
// the night's timer): the list belongs to one run at a time. A second run
// waits for the first, bounded, and never cuts or writes the list while the
// other writes it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/dos_error.h"
#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// The value of `name=` in the lines of `output`, or -1.
int Reported(const std::string& output, const std::string& name) {
  for (const std::string& line : Lines(output)) {
    if (line.starts_with(name + "=")) return std::stoi(line.substr(name.size() + 1));
  }
  return -1;
}

// The first run is held at its second area, a FIFO, with its first area's
// blocks in the list; the second run starts with another configuration and
// is ended by SIGTERM meanwhile. Its list would be neither run's: the
// first run's writes go on at its own offset after the second's cut.
TEST(ConcurrentRuns, ASecondRunNeverCutsOrWritesTheListWhileTheFirstWritesIt) {
  TempDir board;
  const std::string first(1000, 'a');
  board.Write("a.lst", first);
  board.Write("b.lst", "the second run's listing\r\n");
  board.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"fed.fifo", "Fed"}}));
  board.Write("second.cfg", ConfigFor({{"b.lst", "Second"}}));
  const ProgramRun run =
      RunShell(board.path(),
               "mkfifo fed.fifo; \"$PROGRAM\" > first.out & first=$!; "
               // Returns once the first run has opened the FIFO: its first area is done.
               "exec 3>fed.fifo; "
               "mv second.cfg pcbfile.cfg; \"$PROGRAM\" > second.out & second=$!; "
               "sleep 0.5; kill -TERM $second; wait $second; echo second=$?; "
               "printf 'FED\\r\\n' >&3; exec 3>&-; wait $first; echo first=$?");
  EXPECT_EQ(Reported(run.output, "first"), 0) << run.output;
  const int second = Reported(run.output, "second");
  EXPECT_TRUE(second == 128 + 15 || second == ErrorNumber(DosError::AccessDenied))
      << "the second run ended with " << second << " (0: it wrote the list)";
  const std::string list = board.Read("pcbfiles.lst");
  EXPECT_EQ(list.find('\0'), std::string::npos) << "a hole in the list";
  EXPECT_EQ(list, Heading("A") + first + Heading("Fed") + "FED\r\n");
}

// A list that another holds for longer is refused after 10 s with access
// denied at the list's open, and left as it is; a stop request ends the
// wait at once. (The times are bounds far apart, not measurements.)
TEST(ConcurrentRuns, AListHeldByAnotherIsWaitedForBoundedThenRefused) {
  TempDir board;
  board.Write("a.lst", "first area\r\n");
  board.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  board.Write("pcbfiles.lst", "the other run's list\r\n");
  // The shell holds the list, as another run would, until it ends.
  const std::string holder = "exec 9>>pcbfiles.lst; flock 9; ";
  ProgramRun run = RunShell(board.path(), holder +
                                              "start=$(date +%s); \"$PROGRAM\"; code=$?; "
                                              "echo waited=$(( $(date +%s) - start )); exit $code");
  EXPECT_EQ(run.exitCode, ErrorNumber(DosError::AccessDenied));
  EXPECT_EQ(Lines(run.output).front(), "Runtime error 005 at 0003:0001.\r");
  const int waited = Reported(run.output, "waited");
  EXPECT_GE(waited, 9) << "the other run was not waited for";
  EXPECT_LT(waited, 40) << "the wait was not bounded";
  EXPECT_EQ(board.Read("pcbfiles.lst"), "the other run's list\r\n");

  run = RunShell(board.path(), holder +
                                   "\"$PROGRAM\" > screen.out & run=$!; sleep 0.3; "
                                   "start=$(date +%s); kill -TERM $run; wait $run; code=$?; "
                                   "echo code=$code; echo waited=$(( $(date +%s) - start ))");
  EXPECT_EQ(Reported(run.output, "code"), 128 + 15) << run.output;
  EXPECT_LT(Reported(run.output, "waited"), 5) << "the stop request did not end the wait";
  EXPECT_EQ(board.Read("pcbfiles.lst"), "the other run's list\r\n");
}

}  // namespace
}  // namespace quill::testing
