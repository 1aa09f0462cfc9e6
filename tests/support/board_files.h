// Helpers that lay out a board's files for a run of the built program.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quill::testing {

using AreaList = std::vector<std::pair<std::string, std::string>>;  // path, title

/// The bytes of a "pcbfile.cfg" naming `areas`, CR LF after every line.
std::string ConfigFor(const AreaList& areas);

/// "File Area: " + title CR LF CR LF.
std::string Heading(const std::string& title);

/// The bytes of `listing` up to its first 0x1A.
std::string UpToEndOfText(const std::string& listing);

/// Every byte value once, in order, but 0x1A: a listing that holds all that
/// a listing can copy.
std::string AllBytesButEndOfText();

/// The transcript lines of the closing animation after the closing lines.
std::string ClosingTranscript();

}  // namespace quill::testing
