// Every committed fuzz input, seeds and found crashes alike, through its
// target in the ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"

namespace quill::fuzz {
namespace {

std::vector<std::string> Inputs(const std::string& target) {
  std::vector<std::string> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path directory = std::filesystem::path(QUILL_FUZZ_DIR) / kind / target;
    // A target need not have both kinds; directory_iterator would throw on a missing directory.
    if (!std::filesystem::exists(directory)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      std::ifstream in(entry.path(), std::ios::binary);
      inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return inputs;
}

// Runs each input in this same process and ignores the target's result: a rule broken through
// Require aborts the whole test run, so the inputs after it are not tried.
void Replay(const std::string& target, int (*run)(const std::uint8_t*, std::size_t)) {
  const std::vector<std::string> inputs = Inputs(target);
  // Without this, a wrong target name would pass with nothing run.
  ASSERT_FALSE(inputs.empty()) << "no committed inputs for " << target;
  for (const std::string& input : inputs) {
    run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

// The string names the directory: "config_reader" reads corpus/config_reader and
// regressions/config_reader under QUILL_FUZZ_DIR.
TEST(FuzzReplay, ConfigReader) { Replay("config_reader", ConfigReader); }
TEST(FuzzReplay, TextFileReading) { Replay("text_file", TextFileReading); }
TEST(FuzzReplay, ConsoleDrawing) { Replay("console", ConsoleDrawing); }
TEST(FuzzReplay, WholeRun) { Replay("whole_run", WholeRun); }

}  // namespace
}  // namespace quill::fuzz
