// A row of a screen model as text, for comparing in tests.
#pragma once

#include <string>

#include "runtime/screen.h"

namespace quill::testing {

/// Row `row` (1-based) of `screen` as its code page 437 bytes, up to the end
/// of its text (RowTextLength).
inline std::string RowBytes(const Screen& screen, int row) {
  const Cell(&cells)[ScreenColumns] = screen.cells[row - 1];
  std::string text;
  for (int column = 0; column < RowTextLength(cells); ++column) {
    text += static_cast<char>(cells[column].glyph);
  }
  return text;
}

}  // namespace quill::testing
