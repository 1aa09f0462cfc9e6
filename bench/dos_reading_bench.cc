// Measures what the DOS reading of listing names costs beside the files of
// their directories, in one run: boards whose listings a configuration
// names as they are on the disk, and as a board moved from DOS names them
// (in capitals, with backslashes), among many other files:
//
//   - 100 listings in one directory with 1,000 to 1,000,000 other files;
//   - 100 directories of 1,000 and of 10,000 files, each with its area's
//     listing among them (AREA001\FILES.BBS), the usual layout.
//
// Exact names read no directory, so the DOS names cannot cost less than
// the exact names and one reading of each directory named (ls -f, timed
// beside them): the figure printed for each shape is the DOS names' time
// over that floor. Where strace is installed, it also prints the bytes that
// the program's getdents64 calls returned over those of one reading.
//
//   build/bench/dos_reading_bench [runs] [most files in one directory]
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
using quill::testing::ShellQuote;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string Listing() {
  std::string bytes;
  while (bytes.size() < 1000) bytes += "FILE0001.ZIP   12345  01-02-93  A file of the board\r\n";
  return bytes.substr(0, 1022) + "\r\n";
}

// `count` empty files named other0000001.txt... in `directory`.
void MakeOtherFiles(const std::filesystem::path& directory, long count) {
  const std::string command = "cd " + ShellQuote(directory.string()) +
                              " && seq -f 'other%07g.txt' " + std::to_string(count) +
                              " | xargs touch";
  if (std::system(command.c_str()) != 0) std::exit(1);
}

// A shape: the files (shared by both boards, through a link named "files"),
// and a board that names them exactly and one that names them as DOS does.
struct Shape {
  std::string label;
  std::string exactBoard;
  std::string dosBoard;
  std::string directoriesNamed;  // for ls -f, from a board
  std::vector<double> exact, dos, floor, processorExact, processorDos, processorFloor;
  long long bytesOnce = -1, bytesRead = -1;
};

void MakeBoards(const std::filesystem::path& root, Shape& shape, const std::string& exactConfig,
                const std::string& dosConfig) {
  for (const auto& [board, config] :
       {std::pair{root / "exact", exactConfig}, std::pair{root / "dos", dosConfig}}) {
    std::filesystem::create_directories(board);
    std::filesystem::create_symlink("../files", board / "files");
    WriteFile(board / "pcbfile.cfg", config);
    // An old list: the names are looked at before it is cut, as on a board
    // that runs every night.
    WriteFile(board / "pcbfiles.lst", "yesterday's list\r\n");
  }
  shape.exactBoard = (root / "exact").string();
  shape.dosBoard = (root / "dos").string();
}

// 100 listings among `others` other files in one directory.
Shape OneDirectory(const std::filesystem::path& root, long others) {
  Shape shape;
  shape.label = "1 directory, " + std::to_string(others) + " files";
  std::filesystem::create_directories(root / "files");
  std::string exact, dos;
  for (int area = 1; area <= 100; ++area) {
    char name[32];
    std::snprintf(name, sizeof name, "area%03d.lst", area);
    WriteFile(root / "files" / name, Listing());
    char dosName[40];
    std::snprintf(dosName, sizeof dosName, "FILES\\AREA%03d.LST", area);
    exact += "files/" + std::string(name) + "\r\nArea " + std::to_string(area) + "\r\n";
    dos += std::string(dosName) + "\r\nArea " + std::to_string(area) + "\r\n";
  }
  MakeOtherFiles(root / "files", others);
  MakeBoards(root, shape, exact, dos);
  shape.directoriesNamed = "files/";
  return shape;
}

// 100 directories of `files` files each, one of them the area's listing.
Shape DirectoryEachArea(const std::filesystem::path& root, long files) {
  Shape shape;
  shape.label = "100 directories, " + std::to_string(files) + " files each";
  std::string exact, dos;
  for (int area = 1; area <= 100; ++area) {
    char name[32];
    std::snprintf(name, sizeof name, "area%03d", area);
    const std::filesystem::path directory = root / "files" / name;
    std::filesystem::create_directories(directory);
    WriteFile(directory / "files.bbs", Listing());
    MakeOtherFiles(directory, files - 1);
    char dosName[40];
    std::snprintf(dosName, sizeof dosName, "FILES\\AREA%03d\\FILES.BBS", area);
    exact += "files/" + std::string(name) + "/files.bbs\r\nArea " + std::to_string(area) + "\r\n";
    dos += std::string(dosName) + "\r\nArea " + std::to_string(area) + "\r\n";
  }
  MakeBoards(root, shape, exact, dos);
  shape.directoriesNamed = "files/ files/area*/";
  return shape;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The bytes that the getdents64 calls of `command`, run in `board`, returned.
long long BytesRead(const std::string& board, const std::string& command) {
  const std::string trace = board + "/../getdents.trace";
  const std::string run = "cd " + ShellQuote(board) + " && strace -qq -o " + ShellQuote(trace) +
                          " -e trace=getdents64 " + command + " > /dev/null";
  if (std::system(run.c_str()) != 0) return -1;
  long long bytes = 0;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.rfind("= ");
    if (line.starts_with("getdents64(") && equals != std::string::npos) {
      bytes += std::strtoll(line.c_str() + equals + 2, nullptr, 10);
    }
  }
  std::filesystem::remove(trace);
  return bytes;
}

Measured MustTime(const std::string& board, const std::string& command) {
  const Measured measured = TimeShellCommand("cd " + ShellQuote(board) + " && " + command);
  if (measured.status != 0) {
    std::fprintf(stderr, "%s: failed (status %d): %s\n", board.c_str(), measured.status,
                 command.c_str());
    std::exit(1);
  }
  return measured;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, static_cast<int>(std::strtol(argv[1], nullptr, 10))) : 5;
  const long mostFiles = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000000;
  const std::string binDir = std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::string program =
      ShellQuote(std::filesystem::canonical(binDir + "/../quillaborontesvarnique"));
  const std::string shim = "LD_PRELOAD=" + ShellQuote(binDir + "/libinstant_pauses.so") + " ";
  char scratch[] = "/tmp/quill-dos-reading-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return 1;
  const std::filesystem::path directory = scratch;
  std::vector<Shape> shapes;
  int number = 0;
  for (long files : {1000L, 10000L, 100000L, 1000000L}) {
    if (files <= mostFiles)
      shapes.push_back(OneDirectory(directory / std::to_string(++number), files));
  }
  for (long files : {1000L, 10000L}) {
    if (files * 100 <= mostFiles) {
      shapes.push_back(DirectoryEachArea(directory / std::to_string(++number), files));
    }
  }
  const bool traced = std::system("command -v strace > /dev/null") == 0;
  for (Shape& shape : shapes) {
    if (!traced) break;
    shape.bytesOnce = BytesRead(shape.exactBoard, "ls -f " + shape.directoriesNamed);
    shape.bytesRead = BytesRead(shape.dosBoard, program);
  }
  // The shapes in turn, round after round: a busy neighbour meets each alike.
  for (int round = 0; round < runs; ++round) {
    for (Shape& shape : shapes) {
      const Measured exact = MustTime(shape.exactBoard, shim + program + " > /dev/null");
      const Measured dos = MustTime(shape.dosBoard, shim + program + " > /dev/null");
      const Measured floor =
          MustTime(shape.exactBoard, "ls -f " + shape.directoriesNamed + " > /dev/null");
      shape.exact.push_back(exact.seconds);
      shape.dos.push_back(dos.seconds);
      shape.floor.push_back(exact.seconds + floor.seconds);
      shape.processorExact.push_back(exact.processorSeconds);
      shape.processorDos.push_back(dos.processorSeconds);
      shape.processorFloor.push_back(exact.processorSeconds + floor.processorSeconds);
    }
  }
  std::printf(
      "%d runs each, median; the floor is the exact names plus one ls -f of each "
      "directory named (the goal: DOS / floor at most 1.2)\n\n",
      runs);
  std::printf("%-34s %10s %10s %10s %12s %14s\n", "shape", "exact ms", "DOS ms", "floor ms",
              "DOS / floor", "bytes / once");
  for (const Shape& shape : shapes) {
    std::printf("%-34s %10.2f %10.2f %10.2f %6.2f %5.2f", shape.label.c_str(),
                Median(shape.exact) * 1000, Median(shape.dos) * 1000, Median(shape.floor) * 1000,
                Median(shape.dos) / Median(shape.floor),
                Median(shape.processorDos) / Median(shape.processorFloor));
    if (shape.bytesOnce > 0) {
      std::printf(" %14.2f\n",
                  static_cast<double>(shape.bytesRead) / static_cast<double>(shape.bytesOnce));
    } else {
      std::printf(" %14s\n", "-");
    }
  }
  std::printf("\n(DOS / floor: wall, then processor time.)\n");
  std::filesystem::remove_all(directory);
  return 0;
}
