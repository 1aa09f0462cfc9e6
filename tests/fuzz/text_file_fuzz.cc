// Fuzz target: reading a listing with CopyTextRun (into a copy), ReadLine and
// AtEndOfText in any order and with any line maximum, against a model of the
// text.
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/text_file.h"
#include "tests/fuzz/config_model.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_targets.h"

namespace quill::fuzz {

namespace {

TextFile listing;
TextFile copy;

std::string ReadScratchFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The operations, driven by a generator seeded from the input so that the
// same input replays the same sequence.
struct Choices {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  }
};

}  // namespace

int TextFileReading(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint16_t maxLength = data[0];
  Choices choices{static_cast<std::uint32_t>(data[1]) * 2654435761u};
  data += 2;
  size -= 2;
  const InScratch scratch;
  WriteScratchFile("listing", data, size);
  StartTextFiles();
  OpenRead(listing, "listing");
  Require(TakeIoResult() == DosError::None, "the listing opens");
  OpenWrite(copy, "copy");
  CutText(copy);
  Require(TakeIoResult() == DosError::None, "the copy opens");
  std::string copied;  // what the runs copied should hold

  const std::string all(reinterpret_cast<const char*>(data), size);
  ConfigModel model{all.substr(0, all.find('\x1a'))};
  const std::string& text = model.text;
  std::size_t& position = model.position;
  for (int step = 0; step < 100000; ++step) {
    const bool atEnd = AtEndOfText(listing);
    Require(atEnd == (position == text.size()), "AtEndOfText at the end of the text only");
    if (atEnd) {
      ByteString<255> line;
      ReadLine(listing, line, maxLength);
      Require(line.length == 0, "ReadLine at the end of the text is empty");
      Require(AtEndOfText(listing), "the end of the text stays");
      break;
    }
    if (choices.Next() % 3 == 0) {
      // A run: what the buffer holds from here, up to a 0x1A.
      const std::uint32_t before = listing.position;
      CopyTextRun(listing, copy);
      const std::size_t taken = listing.position - before;
      Require(taken > 0 && taken <= text.size() - position, "CopyTextRun takes a run of the text");
      copied += text.substr(position, taken);
      position += taken;
      continue;
    }
    const std::string expected = model.Line(maxLength);
    ByteString<255> line;
    ReadLine(listing, line, maxLength);
    Require(line.Text() == expected, "ReadLine gives the line up to its maximum");
  }
  Require(pendingIoResult == DosError::None, "no error pending");
  CloseText(listing);
  Require(TakeIoResult() == DosError::None, "the listing closes");
  CloseText(copy);
  Require(TakeIoResult() == DosError::None, "the copy closes");
  Require(ReadScratchFile("copy") == copied, "the runs are copied byte for byte");
  return 0;
}

}  // namespace quill::fuzz

#ifdef QUILL_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quill::fuzz::TextFileReading(data, size);
}
#endif
