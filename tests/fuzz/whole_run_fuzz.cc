// Fuzz target: whole runs of the program on generated boards, the list and
// the exit code against an independent model of the list's rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/area_config.h"
#include "app/master_list.h"
#include "runtime/console.h"
#include "runtime/dos_error.h"
#include "tests/fuzz/config_model.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/held_signals.h"
#include "tests/fuzz/program_end.h"

namespace quill::fuzz {

namespace {

// The input: a flags byte, then sections, each a 16-bit little-endian length
// and its bytes (cut where the input ends).
struct Board {
  bool hasConfiguration = false;
  bool hasOldList = false;
  bool listLinksToA = false;  // pcbfiles.lst is a symbolic link to a.lst
  std::string configuration, a, b, standardInput, oldList;
};

Board Decode(const std::uint8_t* data, std::size_t size) {
  Board board;
  if (size == 0) return board;
  board.hasConfiguration = (data[0] & 1) == 0;
  board.hasOldList = (data[0] & 2) != 0;
  board.listLinksToA = (data[0] & 4) != 0;
  std::size_t at = 1;
  for (std::string* section :
       {&board.configuration, &board.a, &board.b, &board.standardInput, &board.oldList}) {
    if (at + 2 > size) break;
    std::size_t length = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
    at += 2;
    if (length > size - at) length = size - at;
    section->assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  return board;
}

enum class ListingName : std::uint8_t {
  A,
  B,
  StandardInput,
  Missing,
  Directory,
  NoDirectory,
  TheList
};

struct KnownPath {
  const char* path;
  ListingName names;
};

// The paths a generated board may name: every other path leaves the input out,
// so that no run reads or writes outside the scratch directory.
constexpr KnownPath KnownPaths[] = {
    {"a.lst", ListingName::A},
    {"./a.lst", ListingName::A},
    {"b.lst", ListingName::B},
    {"", ListingName::StandardInput},
    {"missing.lst", ListingName::Missing},
    {"adir", ListingName::Directory},
    {"nodir/x.lst", ListingName::NoDirectory},
    {"pcbfiles.lst", ListingName::TheList},
    {"./pcbfiles.lst", ListingName::TheList},
    // ListingName written on DOS: found by their DOS reading.
    {"A.LST", ListingName::A},
    {".\\a.lst", ListingName::A},
    {"B.Lst", ListingName::B},
    {"ADIR", ListingName::Directory},
    {"PCBFILES.LST", ListingName::TheList},
    {"NODIR\\X.LST", ListingName::NoDirectory},  // as on DOS: path not found
};

struct Area {
  ListingName names = ListingName::A;
  std::string title;
};

bool ParseAreas(const std::string& configuration, std::vector<Area>& areas) {
  ConfigModel model{configuration.substr(0, configuration.find('\x1a'))};
  while (model.position < model.text.size() && areas.size() < MaxAreas) {
    const std::string path = model.Line(MaxListingPathLength);
    Area area;
    area.title = model.Line(MaxAreaTitleLength);
    bool known = false;
    for (const KnownPath& candidate : KnownPaths) {
      if (path == candidate.path) {
        area.names = candidate.names;
        known = true;
      }
    }
    if (!known) return false;
    areas.push_back(area);
  }
  return true;
}

std::string UpToEndOfText(const std::string& text, std::size_t from = 0) {
  const std::size_t end = text.find('\x1a', from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

struct Outcome {
  int exitCode = 0;
  bool listUntouched = false;
  std::string list;
};

// The list's rules, written apart from the program: a list that already is
// a listing is refused before it is touched; otherwise each area in order
// adds its heading and its listing up to the first 0x1A, and the first area
// that cannot be opened ends the run with its error number. Standard input
// goes on where the last area that read it stopped: after its 0x1A.
Outcome Expect(const Board& board, const std::vector<Area>& areas) {
  Outcome outcome;
  if (!board.hasConfiguration) {
    outcome.listUntouched = true;
    return outcome;
  }
  const bool listExists = board.hasOldList || board.listLinksToA;
  for (const Area& area : areas) {
    if (listExists && (area.names == ListingName::TheList ||
                       (board.listLinksToA && area.names == ListingName::A))) {
      outcome.exitCode = ErrorNumber(DosError::AccessDenied);
      outcome.listUntouched = true;
      return outcome;
    }
  }
  std::size_t inputAt = 0;
  for (const Area& area : areas) {
    std::string listing;
    switch (area.names) {
      case ListingName::A:
        listing = UpToEndOfText(board.a);
        break;
      case ListingName::B:
        listing = UpToEndOfText(board.b);
        break;
      case ListingName::StandardInput:
        listing = UpToEndOfText(board.standardInput, inputAt);
        inputAt += listing.size();
        if (inputAt < board.standardInput.size()) ++inputAt;  // past the 0x1A
        break;
      case ListingName::Missing:
        outcome.exitCode = ErrorNumber(DosError::FileNotFound);
        return outcome;
      case ListingName::NoDirectory:
        outcome.exitCode = ErrorNumber(DosError::PathNotFound);
        return outcome;
      case ListingName::Directory:
      case ListingName::TheList:
        outcome.exitCode = ErrorNumber(DosError::AccessDenied);
        return outcome;
    }
    outcome.list += "File Area: " + area.title + "\r\n\r\n" + listing;
  }
  return outcome;
}

std::string ReadAll(const char* name) {
  std::string bytes;
  const int handle = open(name, O_RDONLY | O_CLOEXEC);
  if (handle < 0) return "<missing>";
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(handle, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  close(handle);
  return bytes;
}

void Write(const char* name, const std::string& bytes) {
  WriteScratchFile(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void SetUpBoard(const Board& board) {
  for (const char* name : {"pcbfile.cfg", "pcbfiles.lst", "a.lst", "b.lst", "input", "screen"}) {
    unlink(name);
  }
  mkdir("adir", 0755);
  if (board.hasConfiguration) Write("pcbfile.cfg", board.configuration);
  Write("a.lst", board.a);
  Write("b.lst", board.b);
  Write("input", board.standardInput);
  if (board.listLinksToA) {
    Require(symlink("a.lst", "pcbfiles.lst") == 0, "the list's link");
  } else if (board.hasOldList) {
    Write("pcbfiles.lst", board.oldList);
  }
}

// A run in this process: standard input from "input", standard output into
// "screen" (a transcript), no pause waited for, and afterwards the signal
// handlers, the standard streams and any file the run left open as before.
// Signals wait until the run is over (HeldSignals).
int RunInProcess() {
  const HeldSignals held;
  const int savedInput = dup(STDIN_FILENO);
  const int savedOutput = dup(STDOUT_FILENO);
  const int input = open("input", O_RDONLY | O_CLOEXEC);
  const int screen = open("screen", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(savedInput >= 0 && savedOutput >= 0 && input >= 0 && screen >= 0, "standard streams");
  dup2(input, STDIN_FILENO);
  dup2(screen, STDOUT_FILENO);
  close(input);
  close(screen);
  const int exitCode = RunProgramToItsEnd();

  for (TextFile* file : {&configFile, &listingFile, &masterList}) {
    if (file->mode != FileMode::Closed && !file->standardStream) {
      CloseFileHandle(file->handle, IoDirection::Read);
    }
    file->mode = FileMode::Closed;
    file->handle = NoFileHandle;
  }
  dup2(savedInput, STDIN_FILENO);
  dup2(savedOutput, STDOUT_FILENO);
  close(savedInput);
  close(savedOutput);
  return exitCode;
}

}  // namespace

int WholeRun(const std::uint8_t* data, std::size_t size) {
  const Board board = Decode(data, size);
  std::vector<Area> areas;
  if (!ParseAreas(board.configuration, areas)) return 0;
  const InScratch scratch;
  SetUpBoard(board);
  const std::string listBefore = ReadAll("pcbfiles.lst");

  const int exitCode = RunInProcess();

  const Outcome expected = Expect(board, areas);
  Require(exitCode == expected.exitCode, "the exit code the rules give");
  const std::string list = ReadAll("pcbfiles.lst");
  Require(list == (expected.listUntouched ? listBefore : expected.list), "the list the rules give");
  if (!board.listLinksToA || expected.listUntouched)
    Require(ReadAll("a.lst") == board.a, "a.lst kept");
  Require(ReadAll("b.lst") == board.b, "b.lst kept");
  const std::string transcript = ReadAll("screen");
  if (exitCode != 0) {
    char line[32];
    std::snprintf(line, sizeof line, "Runtime error %03d at ", exitCode);
    Require(transcript.find(line) != std::string::npos, "the fatal stop's line");
  } else {
    Require(transcript.find(board.hasConfiguration ? "Finished!" : "Config File Not Found!") !=
                std::string::npos,
            "the closing line");
  }
  return 0;
}

}  // namespace quill::fuzz

#ifdef QUILL_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quill::fuzz::WholeRun(data, size);
}
#endif
