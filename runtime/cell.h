// One character cell of the DOS text screen: a code page 437 byte and its
// attribute, as the screen model holds it and a painter draws it.
#pragma once

#include <cstdint>

#include "runtime/text_mode.h"

namespace quill {

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = LightGreyOnBlack;

  bool operator==(const Cell&) const = default;
};

}  // namespace quill
