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

}  // namespace
}  // namespace quill::testing
