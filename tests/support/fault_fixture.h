// What the fault tests on the built program share: a board's inputs
// before and after a run, and a run that must end in a given fatal stop.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/dos_error.h"
#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {

// Every file of a board but the list: its bytes and its modification time.
inline std::map<std::string, std::pair<std::string, std::int64_t>> Snapshot(const TempDir& board) {
  std::map<std::string, std::pair<std::string, std::int64_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
    if (!entry.is_regular_file() || entry.path().filename() == "pcbfiles.lst") continue;
    struct stat status {};
    stat(entry.path().c_str(), &status);
    files[entry.path().string()] = {ReadWholeFile(entry.path().string()),
                                    status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
  }
  return files;
}

inline std::string FatalLine(const std::string& output) {
  const size_t start = output.rfind("Runtime error ");
  return start == std::string::npos ? "<none>" : output.substr(start, 17);
}

inline std::string ErrorLine(int number) {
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

// (A sanitizer's leak check cannot run under strace: it is left out there.)
// The calls of one system call that `command` makes, in order, as strace saw them.
inline std::vector<std::string> TracedCalls(const std::string& directory,
                                            const std::string& syscall) {
  const ProgramRun run = RunShell(
      directory, "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e trace=" + syscall +
                     " \"$PROGRAM\" >screen.out; cat trace.out; rm trace.out screen.out");
  std::vector<std::string> calls;
  for (const std::string& line : Lines(run.output)) {
    if (line.starts_with(syscall + "(")) calls.push_back(line);
  }
  return calls;
}

}  // namespace quill::testing
