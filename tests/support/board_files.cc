/*
 * Builds the bytes of a board's input files and the text expected back from a run, by string work
 * alone: nothing here touches a file.
 */
#include "tests/support/board_files.h"

namespace quill::testing {

std::string ConfigFor(const AreaList& areas) {
  std::string config;
  for (const auto& [path, title] : areas) {
    config.append(path).append("\r\n").append(title).append("\r\n");
  }
  return config;
}

std::string Heading(const std::string& title) { return "File Area: " + title + "\r\n\r\n"; }

std::string UpToEndOfText(const std::string& listing) {
  // With no 0x1A in the listing, find gives npos and substr returns the whole of it.
  return listing.substr(0, listing.find('\x1a'));
}

std::string ClosingTranscript() {
  return "Finished!  Wrote to pcbfiles.lst.\n"
         "Quillaborontesvarnique 1.0ß\n"
         "\n" +
         std::string(26, ' ') + "Quillaborontesvarnique 1.0ß\n" + std::string(31, ' ') +
         "QUAB[VLX].[GOP]\n";
}

std::string AllBytesButEndOfText() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x1A) bytes += static_cast<char>(b);
  }
  return bytes;
}

}  // namespace quill::testing
