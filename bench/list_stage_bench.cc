// Measures the list stage beside its peers on the same boards, in one run:
// dd with 128-byte blocks (the floor for the program's block I/O), a shell
// loop in bash (printf, grep and head), and the program's peak memory. Prints
// wall times, processor times (user and system, which a busy neighbour on
// the machine disturbs less) and their ratios, and checks that the program's
// list and the shell loop's agree.
//
//   build/bench/list_stage_bench [runs]
#include <spawn.h>
#include <sys/resource.h>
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
#include "tests/support/shell_quote.h"

extern char** environ;

namespace {

struct Measured {
  double seconds = 0;
  double processorSeconds = 0;  // user and system, the command's processes together
  int status = -1;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Reads every file under `directory`, so that what a run reads is in memory:
// a virtual machine's host may take back pages that have not been used for a
// while (on this one the listings of a 100 MiB board lost 1 % of theirs between
// runs), and one big file is read ahead where 100 small ones wait for them.
void BringIntoMemory(const std::string& directory) {
  static char block[1 << 16];
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(block, sizeof block)) {
    }
  }
}

// Runs `command` with /bin/sh in `directory`; its wall and processor times.
Measured Run(const std::string& directory, const std::string& command) {
  const std::string script = "cd '" + directory + "' && " + command;
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  Measured measured;
  // Each run starts with what the runs before it wrote already on the disk:
  // otherwise the one after the shell loop's 100 MiB would be held back while
  // the system writes them out, and the order of the runs would decide.
  sync();
  BringIntoMemory(directory);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return measured;
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measured.processorSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  measured.status = status;
  return measured;
}

// One run that must succeed.
Measured MustRun(const std::string& directory, const std::string& command) {
  const Measured m = Run(directory, command);
  if (m.status != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", m.status, command.c_str());
    std::exit(1);
  }
  return m;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Minimum(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// The interleaved runs of one contender.
struct Times {
  std::vector<double> seconds;
  std::vector<double> processorSeconds;
  void Add(const Measured& m) {
    seconds.push_back(m.seconds);
    processorSeconds.push_back(m.processorSeconds);
  }
};

struct BoardResult {
  Times program;
  Times dd;
  Times shell;
  bool same = false;
};

// `runs` rounds; in each, `pairs` runs of the program, each followed by one
// of dd, then one of the shell loop. A board that takes a few milliseconds
// needs more pairs than one that takes a second for its medians to settle;
// the shell loop, many times slower, needs no more.
BoardResult MeasureBoard(const std::string& directory, const quill::bench::BoardShape& shape,
                         int runs, int pairs, const std::string& listStage) {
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
  // The first run's list is what dd copies.
  Run(directory, quill::testing::ShellQuote(listStage));
  Run(directory, "cp pcbfiles.lst reference.lst");
  // Interleaved runs: each contender saw the same machine. The median and
  // the minimum say more than an average on a noisy machine.
  for (int round = 0; round < runs; ++round) {
    for (int pair = 0; pair < pairs; ++pair) {
      result.program.Add(MustRun(directory, quill::testing::ShellQuote(listStage)));
      result.dd.Add(MustRun(directory, "dd if=reference.lst of=dd.lst bs=128 status=none"));
    }
    result.shell.Add(MustRun(directory, "bash peer.sh"));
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

  const struct {
    const char* name;
    quill::bench::BoardShape shape;
    int pairs;
  } boards[] = {{"100 x 20 KB (typical)", {100, std::size_t{20} * 1024}, 10},
                {"100 x 1 MiB", {100, std::size_t{1024} * 1024}, 1}};
  std::printf(
      "list stage, %d interleaved rounds (the program and dd %d times a round on the %s "
      "board): median (minimum)\n\n",
      runs, boards[0].pairs, boards[0].name);
  std::printf("%-24s %-10s %17s %17s %17s %15s %13s %5s\n", "board", "seconds", "program",
              "dd bs=128", "bash loop", "prog/dd", "bash/prog", "same");
  bool allSame = true;
  for (const auto& board : boards) {
    const BoardResult r = MeasureBoard(root + "/" + std::to_string(board.shape.bytesPerArea),
                                       board.shape, runs, board.pairs, listStage);
    allSame = allSame && r.same;
    const struct {
      const char* name;
      std::vector<double> Times::*values;
    } kinds[] = {{"wall", &Times::seconds}, {"processor", &Times::processorSeconds}};
    for (const auto& kind : kinds) {
      const auto& program = r.program.*kind.values;
      const auto& dd = r.dd.*kind.values;
      const auto& shell = r.shell.*kind.values;
      std::printf(
          "%-24s %-10s %8.4f (%6.4f) %8.4f (%6.4f) %8.4f (%6.4f) %5.3f (%5.3f) %5.2f (%5.2f) %5s\n",
          kind.values == &Times::seconds ? board.name : "", kind.name, Median(program),
          Minimum(program), Median(dd), Minimum(dd), Median(shell), Minimum(shell),
          Median(program) / Median(dd), Minimum(program) / Minimum(dd),
          Median(shell) / Median(program), Minimum(shell) / Minimum(program),
          r.same ? "yes" : "NO");
    }
  }

  // Peak memory of the whole program, animation included, on 1 MiB and 100 MiB of listings.
  const std::string small = root + "/one";
  std::filesystem::create_directories(small);
  quill::bench::BuildBoard(small, {1, std::size_t{1024} * 1024});
  const std::string peak = quill::testing::ShellQuote(binDir + "/peak_rss") + " " +
                           quill::testing::ShellQuote(program) + " > /dev/null 2> peak.txt";
  Run(small, peak);
  const std::string large = root + "/" + std::to_string(std::size_t{1024} * 1024);
  Run(large, peak);
  const long peakKiBSmallBoard = std::strtol(Bytes(small + "/peak.txt").c_str(), nullptr, 10);
  const long peakKiBLargeBoard = std::strtol(Bytes(large + "/peak.txt").c_str(), nullptr, 10);
  std::printf("\npeak RSS of the program: %ld KiB with 1 MiB of listings, %ld KiB with 100 MiB\n",
              peakKiBSmallBoard, peakKiBLargeBoard);

  std::filesystem::remove_all(root);
  return allSame ? 0 : 1;
}
