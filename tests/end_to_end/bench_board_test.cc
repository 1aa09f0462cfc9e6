// The benchmark's board builder and its shell-loop peer write what the
// program writes; otherwise the benchmark would compare unlike work.
#include <gtest/gtest.h>

#include "bench/board_builder.h"
#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

TEST(BenchmarkBoard, TheShellLoopWritesTheSameListAsTheProgram) {
  TempDir board;
  ASSERT_TRUE(bench::BuildBoard(board.path(), {7, 3001}));
  const std::string listing = board.Read("areas/area003.lst");
  EXPECT_EQ(listing.size(), 3001u);
  EXPECT_EQ(listing.find('\x1a'), 3000u) << "a DOS end of text as the last byte";
  EXPECT_EQ(board.Read("areas/area007.lst").find('\x1a'), 3001u - 65) << "then a stray tail";
  EXPECT_NE(listing.find("\r\n"), std::string::npos);
  board.Write("peer.sh", bench::ShellPeerScript());
  ASSERT_EQ(RunShell(board.path(), "bash peer.sh").exitCode, 0);
  ASSERT_EQ(RunProgram(board.path()).exitCode, 0);
  const std::string list = board.Read("pcbfiles.lst");
  EXPECT_EQ(list.size(), std::size_t{7} * 3000 - 64 + 7 * Heading("Area 1 \xcd Uploads").size());
  EXPECT_TRUE(list == board.Read("peer.lst")) << "the lists differ";
}

}  // namespace
}  // namespace quill::testing
