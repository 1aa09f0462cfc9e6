// Measures the list stage beside its peers on the same boards, in one run:
// dd with 128-byte blocks (the floor for the program's block I/O), a shell
// loop in bash (printf, grep and head), and the program's peak memory. Prints times and
// ratios and checks that the program's list and the shell loop's agree.
//
//   build/bench/list_stage_bench [runs]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/board_builder.h"

extern char** environ;

namespace {

struct Measured {
  double seconds = 0;
  int status = -1;
};

// Runs `command` with /bin/sh in `directory`; its wall time.
Measured Run(const std::string& directory, const std::string& command) {
  const std::string script = "cd '" + directory + "' && " + command;
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  Measured measured;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return measured;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measured.status = status;
  return measured;
}

// The seconds of one run that must succeed.
double Seconds(const std::string& directory, const std::string& command) {
  const Measured m = Run(directory, command);
  if (m.status != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", m.status, command.c_str());
    std::exit(1);
  }
  return m.seconds;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The interleaved runs of one contender.
struct Times {
  std::vector<double> seconds;
  double Median() const {
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Minimum() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

struct BoardResult {
  Times program;
  Times dd;
  Times shell;
  bool same = false;
};

BoardResult MeasureBoard(const std::string& directory, const quill::bench::BoardShape& shape,
                         int runs, const std::string& listStage) {
  std::filesystem::create_directories(directory);
  if (!quill::bench::BuildBoard(directory, shape)) {
    std::fprintf(stderr, "cannot build the board in %s\n", directory.c_str());
    std::exit(1);
  }
  {
    std::ofstream script(directory + "/peer.sh", std::ios::binary);
    script << quill::bench::ShellPeerScript();
  }
  BoardResult result;
  // Warm the page cache once, so that every contender reads from memory.
  Run(directory, Quoted(listStage));
  Run(directory, "cp pcbfiles.lst reference.lst");
  // Interleaved runs: each contender saw the same machine. The median and
  // the minimum say more than an average on a noisy machine.
  for (int round = 0; round < runs; ++round) {
    result.program.seconds.push_back(Seconds(directory, Quoted(listStage)));
    result.dd.seconds.push_back(
        Seconds(directory, "dd if=reference.lst of=dd.lst bs=128 status=none"));
    result.shell.seconds.push_back(Seconds(directory, "bash peer.sh"));
  }
  result.same = Bytes(directory + "/pcbfiles.lst") == Bytes(directory + "/peer.lst");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, static_cast<int>(std::strtol(argv[1], nullptr, 10))) : 5;
  const std::string binDir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  const std::string listStage = binDir + "/quill_list_stage";
  const std::string program = binDir + "/../quillaborontesvarnique";
  char pattern[] = "/tmp/quill-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;

  std::printf("list stage, %d interleaved runs each: median (minimum) seconds\n\n", runs);
  std::printf("%-24s %17s %17s %17s %13s %13s %5s\n", "board", "program", "dd bs=128", "bash loop",
              "prog/dd", "bash/prog", "same");
  const struct {
    const char* name;
    quill::bench::BoardShape shape;
  } boards[] = {{"100 x 20 KB (typical)", {100, std::size_t{20} * 1024}},
                {"100 x 1 MiB", {100, std::size_t{1024} * 1024}}};
  bool allSame = true;
  for (const auto& board : boards) {
    const BoardResult r = MeasureBoard(root + "/" + std::to_string(board.shape.bytesPerArea),
                                       board.shape, runs, listStage);
    allSame = allSame && r.same;
    std::printf("%-24s %8.4f (%6.4f) %8.4f (%6.4f) %8.4f (%6.4f) %5.2f (%5.2f) %5.2f (%5.2f) %5s\n",
                board.name, r.program.Median(), r.program.Minimum(), r.dd.Median(), r.dd.Minimum(),
                r.shell.Median(), r.shell.Minimum(), r.program.Median() / r.dd.Median(),
                r.program.Minimum() / r.dd.Minimum(), r.shell.Median() / r.program.Median(),
                r.shell.Minimum() / r.program.Minimum(), r.same ? "yes" : "NO");
  }

  // Peak memory of the whole program, animation included, on 1 MiB and 100 MiB of listings.
  const std::string small = root + "/one";
  std::filesystem::create_directories(small);
  quill::bench::BuildBoard(small, {1, std::size_t{1024} * 1024});
  const std::string peak =
      Quoted(binDir + "/peak_rss") + " " + Quoted(program) + " > /dev/null 2> peak.txt";
  Run(small, peak);
  const std::string large = root + "/" + std::to_string(std::size_t{1024} * 1024);
  Run(large, peak);
  const long oneKiB = std::strtol(Bytes(small + "/peak.txt").c_str(), nullptr, 10);
  const long hundredKiB = std::strtol(Bytes(large + "/peak.txt").c_str(), nullptr, 10);
  std::printf("\npeak RSS of the program: %ld KiB with 1 MiB of listings, %ld KiB with 100 MiB\n",
              oneKiB, hundredKiB);

  std::filesystem::remove_all(root);
  return allSame ? 0 : 1;
}
