// One character cell of the DOS text screen: a code page 437 byte and its
// attribute, as the screen model holds it and a painter draws it.
#pragma once

#include <cstdint>

#include "runtime/text_mode.h"

namespace quill {

// No initial value of its own: the screen's rows are filled as they come into
// use, and what the terminal shows is set as it is drawn, so that a screen
// of many rows costs nothing at start-up for rows that no run uses.
struct Cell {
  std::uint8_t glyph;
  std::uint8_t attribute;

  bool operator==(const Cell&) const = default;
};

}  // namespace quill
