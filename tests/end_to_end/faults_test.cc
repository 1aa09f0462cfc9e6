// Faults on the built program: each ends in the fatal stop with its error
// number, and leaves the configuration and the listings as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

std::string FatalLine(const std::string& output) {
  const size_t start = output.rfind("Runtime error ");
  return start == std::string::npos ? output : output.substr(start, 17);
}

TEST(Faults, TheListOnAFullDiskStopsWith101) {
  TempDir board;
  board.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}}));
  board.Write("a.lst", std::string(1000, 'a'));
  ASSERT_EQ(symlink("/dev/full", (board / "pcbfiles.lst").c_str()), 0);
  const ProgramRun run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(FatalLine(run.output), "Runtime error 101");
  EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "Adding a.lst to pcbfiles.lst");
}

TEST(Faults, ListingsThatCannotBeOpenedStopWithTheirErrorNumber) {
  struct Case {
    const char* name;
    const char* path;
    int exitCode;
  };
  for (const Case& c : {Case{"a directory", "adir", 5}, Case{"in a missing directory", "nodir/x.lst", 3},
                        Case{"missing", "none.lst", 2}, Case{"the list itself", "./pcbfiles.lst", 5}}) {
    TempDir board;
    board.Write("adir/x", "");
    board.Write("pcbfile.cfg", ConfigFor({{c.path, "Bad"}}));
    const ProgramRun run = RunProgram(board.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(run.output.find("Adding"), std::string::npos) << c.name;
    char expected[32];
    std::snprintf(expected, sizeof expected, "Runtime error %03d", c.exitCode);
    EXPECT_EQ(FatalLine(run.output), expected) << c.name;
  }
}

}  // namespace
}  // namespace quill::testing
