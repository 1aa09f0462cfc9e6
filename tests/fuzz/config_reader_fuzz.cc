// Fuzz target: the configuration reader against a model of "pcbfile.cfg".
#include <string>
#include <vector>

#include "app/area_config.h"
#include "runtime/console.h"
#include "tests/fuzz/config_model.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/held_signals.h"

namespace quill::fuzz {

namespace {

// The console's transcript, thrown away: the reader's screen is not what
// this target looks at.
FileHandle NullDevice() {
  // Opened on the first call and kept for the process, so later inputs share one handle.
  static const FileHandle handle = [] {
    OpenedFile opened;
    Require(OpenFileForWriting("/dev/null", opened).status == FileStatus::Done,
            "the null device opens");
    return opened.handle;
  }();
  return handle;
}

}  // namespace

int ConfigReader(const std::uint8_t* data, std::size_t size) {
  const InScratch scratch;
  // Taken before the console starts, so that what it saves are the fuzzing process's own handlers.
  const HeldSignals held;
  WriteScratchFile("pcbfile.cfg", data, size);
  StartTextFiles();
  StartConsoleFor(ConsoleMode::Transcript, NullDevice(), DefaultScreenRows);
  ReadAreaConfig();

  std::string all(reinterpret_cast<const char*>(data), size);
  // Without a 0x1A, find gives npos and substr keeps the whole input.
  ConfigModel model{all.substr(0, all.find('\x1a'))};
  int count = 0;
  // One byte of text is enough for a pair: "A" alone gives the path "A" and an empty title, and
  // still counts as an entry.
  while (model.position < model.text.size() && count < MaxAreas) {
    const std::string path = model.Line(MaxListingPathLength);
    const std::string title = model.Line(MaxAreaTitleLength);
    // Checked before indexing, so a missing entry stops here and its slot is not compared.
    Require(count < areaTable.areaCount, "every pair becomes an entry");
    Require(areaTable.listingPath[count].Text() == path, "path as the configuration gives it");
    Require(areaTable.areaTitle[count].Text() == title, "title as the configuration gives it");
    ++count;
  }
  Require(areaTable.areaCount == count, "no entry without a pair");
  std::uint64_t leftOut = 0;
  while (model.position < model.text.size()) {
    // Keeping 0 characters still moves past the line: with "X\rY\r" after MaxAreas pairs, the two
    // calls reach the end and leftOut is 1.
    model.Line(0);
    model.Line(0);
    ++leftOut;
  }
  Require(areaTable.areasLeftOut == leftOut, "the pairs left out are counted");
  Require(pendingIoResult == DosError::None, "no error pending");
  CloseConsole();
  return 0;
}

}  // namespace quill::fuzz

#ifdef QUILL_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quill::fuzz::ConfigReader(data, size);
}
#endif
