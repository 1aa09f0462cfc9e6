// Files of any date and size, on every build: a 32-bit build (armhf) reads
// them through the C library's 64-bit calls, as a 64-bit build does.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// A configuration and a listing dated after 2038 (beyond a 32-bit time),
// and a sparse listing of 3 GiB (beyond a 32-bit size) whose text ends at
// its first byte, so that the run need not copy it.
TEST(LargeFiles, FilesDatedAfter2038AndLargerThan2GiBAreRead) {
  TempDir board;
  board.Write("dated.lst", "dated 2040\r\n");
  board.Write("pcbfile.cfg", ConfigFor({{"dated.lst", "Dated"}, {"big.lst", "Big"}}));
  const ProgramRun run =
      RunShell(board.path(),
               "printf '\\032' > big.lst && truncate -s 3G big.lst && "
               "touch -d 2040-01-01 dated.lst pcbfile.cfg && exec \"$PROGRAM\" > screen.out");
  EXPECT_EQ(run.exitCode, 0) << board.Read("screen.out");
  EXPECT_EQ(board.Read("pcbfiles.lst"), Heading("Dated") + "dated 2040\r\n" + Heading("Big"));
}

// The program's own calls into the C library, without versions: the
// undefined symbols of its objects (which a static link leaves nowhere
// else to read), and the executable's imports where it is linked
// dynamically.
std::set<std::string> ImportedNames() {
  const ProgramRun run = RunShell(
      QUILL_BUILD_DIR, "{ objdump -T '" + ProgramBinary() +
                           "' 2>/dev/null | awk '/\\*UND\\*/ { print $NF }'; nm -u libquill.a "
                           "CMakeFiles/quill_pause_sleep.dir/runtime/posix/*.o | "
                           "awk '$1 == \"U\" { print $2 }'; } | sed 's/@.*//'");
  std::set<std::string> names;
  for (const std::string& line : Lines(run.output)) names.insert(line);
  return names;
}

// A 32-bit build uses none of the C library's calls with 32-bit sizes,
// offsets or times: each has its 64-bit name (stat64, __fstat64_time64...).
TEST(LargeFiles, A32BitBuildCallsOnlyTheCLibrarysCallsWith64BitSizesAndTimes) {
  if (ReadWholeFile(ProgramBinary()).substr(4, 1) != "\x01") {
    GTEST_SKIP() << "a 64-bit build: its calls have 64-bit sizes and times by themselves";
  }
  const std::set<std::string> names = ImportedNames();
  ASSERT_TRUE(names.contains("read")) << "objdump -T read no imports";
  for (const char* call :
       {"stat", "fstat", "lstat", "fstatat", "open", "openat", "lseek", "ftruncate",
        "clock_gettime", "clock_nanosleep", "timer_settime", "ppoll", "time"}) {
    EXPECT_FALSE(names.contains(call)) << call << ": the call with 32-bit sizes or times";
  }
}

}  // namespace
}  // namespace quill::testing
