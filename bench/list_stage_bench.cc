// Measures the list stage beside its peers on the same boards, in one run:
// dd with 128-byte blocks (the floor for the program's block I/O), a shell
// loop of printf and cat, and the program's peak memory. Prints times and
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

struct BoardResult {
  double program = 0;
  double dd = 0;
  double shell = 0;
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
  for (int round = 0; round < runs; ++round) {
    result.program += Seconds(directory, Quoted(listStage));
    result.dd += Seconds(directory, "dd if=reference.lst of=dd.lst bs=128 status=none");
    result.shell += Seconds(directory, "sh peer.sh");
  }
  // Interleaved runs, summed: each contender saw the same machine.
  result.program /= runs;
  result.dd /= runs;
  result.shell /= runs;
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

  std::printf("list stage, %d interleaved runs each, averaged\n\n", runs);
  std::printf("%-26s %10s %10s %10s %10s %12s %6s\n", "board", "program s", "dd s", "shell s",
              "prog/dd", "shell/prog", "same");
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
    std::printf("%-26s %10.4f %10.4f %10.4f %10.2f %12.2f %6s\n", board.name, r.program, r.dd,
                r.shell, r.program / r.dd, r.shell / r.program, r.same ? "yes" : "NO");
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
