// The built program under valgrind memcheck: no invalid access, no use of
// uninitialised memory and no leak, on a full run and on its early ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// Runs the program once per case in a fresh board directory, then checks two things: the exit
// code, which memcheck turns into 99 on an error, and the log, which must stay empty.
TEST(Memcheck, IsCleanOnEveryWayTheProgramEnds) {
#ifdef QUILL_SANITIZED
  GTEST_SKIP() << "valgrind does not run sanitizer builds";
#endif
#ifdef QUILL_EMULATED
  GTEST_SKIP() << "valgrind runs this processor's programs, not an emulated one";
#endif
  if (RunShell("/", "command -v valgrind").exitCode != 0)
    GTEST_SKIP() << "valgrind is not installed";
  struct Case {
    const char* name;
    std::string config;
    int exitCode;
  };
  // The area with an empty path reads the piped text; missing.lst is never written, so its run
  // ends with 2.
  const Case cases[] = {
      {"a full run", ConfigFor({{"a.lst", "A"}, {"", "Piped"}}), 0},
      {"a fatal stop", ConfigFor({{"a.lst", "A"}, {"missing.lst", "M"}}), 2},
      {"no configuration", "", 0},
  };
  for (const Case& c : cases) {
    TempDir board;
    board.Write("a.lst", "listing\r\n");
    // An empty config means no pcbfile.cfg at all, not an empty one.
    if (!c.config.empty()) board.Write("pcbfile.cfg", c.config);
    // The status is saved before cat replaces it, then handed on by exit.
    const ProgramRun run = RunShell(
        board.path(),
        "printf 'piped' | valgrind -q --error-exitcode=99 --leak-check=full "
        "--errors-for-leak-kinds=all "
        "--track-fds=no \"$PROGRAM\" 2> valgrind.log; code=$?; cat valgrind.log >&2; exit $code");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << board.Read("valgrind.log");
    // The program's own standard error lands in this file too, so a stray message also fails here.
    EXPECT_EQ(board.Read("valgrind.log"), "") << c.name;
  }
}

}  // namespace
}  // namespace quill::testing
