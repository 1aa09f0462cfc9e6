// An independent model of DOS text lines ("pcbfile.cfg", a listing read by
// ReadLine) for the fuzz targets to check against.
#pragma once

#include <cstddef>
#include <string>

namespace quill::fuzz {

// The format as a model: the text ends at the first 0x1A; a line ends at CR,
// and one LF right after the CR belongs to the line end.
struct ConfigModel {
  std::string text;
  std::size_t position = 0;

  std::string Line(std::size_t keep) {
    std::string line;
    while (position < text.size() && text[position] != '\r') {
      if (line.size() < keep) line += text[position];
      ++position;
    }
    if (position < text.size()) ++position;  // the CR
    if (position < text.size() && text[position] == '\n') ++position;
    return line;
  }
};

}  // namespace quill::fuzz
