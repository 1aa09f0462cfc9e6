// Measures the list stage beside its peers on the same boards, in one run:
// dd with 128-byte blocks (the floor for the program's block I/O), the whole
// program in a batch and on a pseudo-terminal (beside dd on one too), a
// shell loop in bash (printf, grep and head), and the program's peak memory.
// Prints wall times, processor times (user and system, which a busy
// neighbour on the machine disturbs less) and their ratios, and checks that
// the program's list and the shell loop's agree.
//
//   build/bench/list_stage_bench [runs]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/board_builder.h"
#include "bench/timed_run.h"
#include "tests/support/shell_quote.h"

namespace {

using quill::bench::Measured;

// Reads every file under `directory`, so that what a run reads is in memory:
// a virtual machine's host may take back pages that have not been used for a
// while, and one big file is read ahead where 100 small ones wait for them.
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
  // Each run starts with what the runs before it wrote already on the disk:
  // otherwise the one after the shell loop's 100 MiB would be held back while
  // the system writes them out, and the order of the runs would decide.
  sync();
  BringIntoMemory(directory);
  return quill::bench::TimeShellCommand("cd '" + directory + "' && " + command);
}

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

// The value below which `fraction` of `values` lie (linear between ranks).
double Quantile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const double rank = fraction * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(rank);
  const std::size_t above = below + 1 < values.size() ? below + 1 : below;
  const double weight = rank - static_cast<double>(below);
  return values[below] * (1 - weight) + values[above] * weight;
}

// Ratios of a contender's runs to the dd runs beside them, pair by pair: a
// pair saw the same moment of a shared machine, so its ratio carries less of
// the machine's noise than a ratio of two medians.
struct Ratios {
  std::vector<double> wall;
  std::vector<double> processor;
  void Add(const Measured& contender, const Measured& dd) {
    wall.push_back(contender.seconds / dd.seconds);
    processor.push_back(contender.processorSeconds / dd.processorSeconds);
  }
};

struct BoardResult {
  Ratios listStage;  // the list stage binary against dd
  Ratios program;    // the shipped program, pauses made instant, against dd
  Ratios terminal;   // the same, drawing on a pseudo-terminal that a reader drains
  std::vector<double> ddSeconds;
  std::vector<double> shellSeconds;
  bool same = false;
};

const std::string ddCopy = "dd if=reference.lst of=dd.lst bs=128 status=none";

// One pair: the contender and `dd`, in the order `contenderFirst` says, so
// that neither always has the warmer machine. Returns dd's wall time.
double MeasurePair(const std::string& directory, const std::string& contender,
                   const std::string& dd, bool contenderFirst, Ratios& ratios) {
  Measured first = MustRun(directory, contenderFirst ? contender : dd);
  Measured second = MustRun(directory, contenderFirst ? dd : contender);
  if (!contenderFirst) std::swap(first, second);
  ratios.Add(first, second);
  return second.seconds;
}

// `runs` rounds; in each, `pairs` pairs of each contender with dd, taking
// turns at going first, then one run of the shell loop. A board that takes a
// few milliseconds needs more pairs than one that takes a second.
BoardResult MeasureBoard(const std::string& directory, const quill::bench::BoardShape& shape,
                         int runs, int pairs, const std::string& listStage,
                         const std::string& program, const std::string& terminal,
                         const std::string& ddOnTerminal) {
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
  Run(directory, listStage);
  Run(directory, "cp pcbfiles.lst reference.lst");
  for (int round = 0; round < runs; ++round) {
    for (int pair = 0; pair < pairs; ++pair) {
      const bool first = (round * pairs + pair) % 2 == 0;
      result.ddSeconds.push_back(
          MeasurePair(directory, listStage, ddCopy, first, result.listStage));
      result.ddSeconds.push_back(MeasurePair(directory, program, ddCopy, !first, result.program));
      // On the terminal, dd runs through pty_run too: the pseudo-terminal's
      // making and the start through it are the harness's, not the program's
      // (and its times are no floor for the shell loop's ratio).
      MeasurePair(directory, terminal, ddOnTerminal, first, result.terminal);
    }
    result.shellSeconds.push_back(MustRun(directory, "bash peer.sh").seconds);
  }
  result.same = Bytes(directory + "/pcbfiles.lst") == Bytes(directory + "/peer.lst") &&
                Bytes(directory + "/pcbfiles.lst") == Bytes(directory + "/reference.lst");
  return result;
}

// "median [25th-75th percentile]"
void PrintSpread(const std::vector<double>& values) {
  std::printf(" %6.3f [%5.3f-%5.3f]", Quantile(values, 0.5), Quantile(values, 0.25),
              Quantile(values, 0.75));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, static_cast<int>(std::strtol(argv[1], nullptr, 10))) : 5;
  const std::string binDir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  const std::string listStage = quill::testing::ShellQuote(binDir + "/quill_list_stage");
  const std::string program = binDir + "/../quillaborontesvarnique";
  // The shipped program, its transcript thrown away and its pauses instant.
  const std::string shipped =
      "LD_PRELOAD=" + quill::testing::ShellQuote(binDir + "/libinstant_pauses.so") + " " +
      quill::testing::ShellQuote(program) + " > /dev/null";
  // The same on a terminal: an 80x25 pseudo-terminal that pty_run makes and
  // drains, as a sysop's terminal window would; dd beside it on one too.
  const std::string ptyRun = quill::testing::ShellQuote(binDir + "/pty_run") + " ";
  const std::string onTerminal =
      "LD_PRELOAD=" + quill::testing::ShellQuote(binDir + "/libinstant_pauses.so") + " " + ptyRun +
      quill::testing::ShellQuote(program);
  const std::string ddOnTerminal = ptyRun + ddCopy;
  char pattern[] = "/tmp/quill-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;

  const struct {
    const char* name;
    const char* directory;
    quill::bench::BoardShape shape;
    int pairs;
  } boards[] = {
      {"100 x 1 KB (small)", "small", {100, std::size_t{1024}, true}, 20},
      {"100 x 20 KB (typical)", "typical", {100, std::size_t{20} * 1024, true}, 10},
      {"100 x 20 KB, no 0x1A", "plain", {100, std::size_t{20} * 1024, false}, 10},
      {"100 x 1 MiB", "large", {100, std::size_t{1024} * 1024, true}, 1},
  };
  std::printf(
      "%d rounds; each pairs a run with a dd bs=128 run beside it, taking turns at going first "
      "(%d on the 1 KB board, %d on the 20 KB ones, 1 on the 1 MiB one).\n"
      "Ratios to dd: median [25th-75th percentile] of the pairs' ratios.\n\n",
      runs, boards[0].pairs, boards[1].pairs);
  std::printf("%-22s %-26s %-26s %-26s %-26s %-26s %-26s %9s %5s\n", "board",
              "list stage / dd, wall", "processor", "program / dd, wall", "processor",
              "terminal / dd there, wall", "processor", "bash/dd", "same");
  bool allSame = true;
  for (const auto& board : boards) {
    const BoardResult r = MeasureBoard(root + "/" + board.directory, board.shape, runs, board.pairs,
                                       listStage, shipped, onTerminal, ddOnTerminal);
    allSame = allSame && r.same;
    std::printf("%-22s", board.name);
    PrintSpread(r.listStage.wall);
    PrintSpread(r.listStage.processor);
    PrintSpread(r.program.wall);
    PrintSpread(r.program.processor);
    PrintSpread(r.terminal.wall);
    PrintSpread(r.terminal.processor);
    std::printf(" %9.2f %5s\n", Quantile(r.shellSeconds, 0.5) / Quantile(r.ddSeconds, 0.5),
                r.same ? "yes" : "NO");
  }

  // Peak memory of the whole program, animation included, on 1 MiB and 100 MiB of listings.
  const std::string small = root + "/one";
  std::filesystem::create_directories(small);
  quill::bench::BuildBoard(small, {1, std::size_t{1024} * 1024});
  const std::string peak = quill::testing::ShellQuote(binDir + "/peak_rss") + " " +
                           quill::testing::ShellQuote(program) + " > /dev/null 2> peak.txt";
  Run(small, peak);
  const std::string large = root + "/large";
  Run(large, peak);
  const long peakKiBSmallBoard = std::strtol(Bytes(small + "/peak.txt").c_str(), nullptr, 10);
  const long peakKiBLargeBoard = std::strtol(Bytes(large + "/peak.txt").c_str(), nullptr, 10);
  std::printf("\npeak RSS of the program: %ld KiB with 1 MiB of listings, %ld KiB with 100 MiB\n",
              peakKiBSmallBoard, peakKiBLargeBoard);

  std::filesystem::remove_all(root);
  return allSame ? 0 : 1;
}
