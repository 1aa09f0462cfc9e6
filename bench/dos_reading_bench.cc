// Measures what the DOS reading of listing names costs beside the files of
// their directory, in one run: 100 listings of 1 KiB in a directory that
// also holds 10,000 other files, named in the configuration as they are on
// the disk, and as a board moved from DOS names them (in capitals, with
// backslashes). Prints the median wall and processor times of each and the
// ratio of the DOS names to the exact ones: near 1 when each directory is
// read once a run, about areas x files / 100 when it is read per name.
//
//   build/bench/dos_reading_bench [runs]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/timed_run.h"
#include "tests/support/shell_quote.h"

namespace {

using quill::bench::Measured;
using quill::bench::TimeShellCommand;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A board in `directory`/`name`: the listings and the other files in
// areas/, and a configuration naming the listings exactly or as DOS does.
std::string MakeBoard(const std::filesystem::path& directory, const char* name, bool dosNames,
                      int otherFiles) {
  const std::filesystem::path board = directory / name;
  std::filesystem::create_directories(board / "areas");
  const std::string listing = [] {
    std::string bytes;
    while (bytes.size() < 1000) bytes += "FILE0001.ZIP   12345  01-02-93  A file of the board\r\n";
    return bytes.substr(0, 1022) + "\r\n";
  }();
  std::string config;
  for (int area = 1; area <= 100; ++area) {
    char file[32];
    std::snprintf(file, sizeof file, "area%03d.lst", area);
    WriteFile(board / "areas" / file, listing);
    char named[40];
    std::snprintf(named, sizeof named, dosNames ? "AREAS\\AREA%03d.LST" : "areas/area%03d.lst",
                  area);
    config += std::string(named) + "\r\nArea " + std::to_string(area) + "\r\n";
  }
  for (int other = 0; other < otherFiles; ++other) {
    char file[32];
    std::snprintf(file, sizeof file, "other%05d.txt", other);
    WriteFile(board / "areas" / file, "");
  }
  WriteFile(board / "pcbfile.cfg", config);
  // An old list: the names are looked at before it is cut, as on a board
  // that runs every night.
  WriteFile(board / "pcbfiles.lst", "yesterday's list\r\n");
  return board.string();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, static_cast<int>(std::strtol(argv[1], nullptr, 10))) : 15;
  const std::string binDir = std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::string program = std::filesystem::canonical(binDir + "/../quillaborontesvarnique");
  char scratch[] = "/tmp/quill-dos-reading-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return 1;
  const std::filesystem::path directory = scratch;
  struct Board {
    const char* label;
    std::string path;
    std::vector<double> seconds;
    std::vector<double> processorSeconds;
  };
  Board boards[] = {
      {"exact names, 10,000 other files", MakeBoard(directory, "exact", false, 10000), {}, {}},
      {"DOS names, 10,000 other files", MakeBoard(directory, "dos", true, 10000), {}, {}},
      {"DOS names, no other files", MakeBoard(directory, "alone", true, 0), {}, {}},
  };
  const std::string shim =
      "LD_PRELOAD=" + quill::testing::ShellQuote(binDir + "/libinstant_pauses.so") + " ";
  // The boards in turn, round after round: a busy neighbour meets each alike.
  for (int round = 0; round < runs; ++round) {
    for (Board& board : boards) {
      const Measured measured =
          TimeShellCommand("cd " + quill::testing::ShellQuote(board.path) + " && " + shim +
                           quill::testing::ShellQuote(program) + " >/dev/null");
      if (measured.status != 0) {
        std::fprintf(stderr, "%s: the run failed (status %d)\n", board.label, measured.status);
        return 1;
      }
      board.seconds.push_back(measured.seconds);
      board.processorSeconds.push_back(measured.processorSeconds);
    }
  }
  std::printf("%d runs each, median\n", runs);
  for (const Board& board : boards) {
    std::printf("  %-34s wall %7.2f ms  processor %7.2f ms\n", board.label,
                Median(board.seconds) * 1000, Median(board.processorSeconds) * 1000);
  }
  std::printf("DOS names / exact names among 10,000 files: wall %.2f, processor %.2f\n",
              Median(boards[1].seconds) / Median(boards[0].seconds),
              Median(boards[1].processorSeconds) / Median(boards[0].processorSeconds));
  std::filesystem::remove_all(directory);
  return 0;
}
