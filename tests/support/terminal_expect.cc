/*
 * Checks the cells of a captured tmux screen for glyphs and colours, and decodes UTF-8 so that one
 * code point stands against one cell. The checks use EXPECT, so a run goes on past a wrong cell
 * and reports the others too. The checks of a row's remainder run to column 80, so the capture
 * must be at least that wide.
 */
#include "tests/support/terminal_expect.h"

#include <gtest/gtest.h>

namespace quill::testing {

void ExpectText(const TerminalCapture& screen, int column, int row, const std::u32string& text,
                int foreground) {
  for (size_t i = 0; i < text.size(); ++i) {
    const TerminalCell& cell = screen.At(column + static_cast<int>(i), row);
    EXPECT_EQ(cell.glyph, text[i]) << "row " << row << " column " << column + i;
    EXPECT_EQ(cell.foreground, foreground) << "row " << row << " column " << column + i;
    EXPECT_EQ(cell.background, Black) << "row " << row << " column " << column + i;
  }
}

void ExpectDosBackgroundFrom(const TerminalCapture& screen, int column, int row) {
  for (int c = column; c <= 80; ++c) {
    EXPECT_NE(screen.At(c, row).foreground, -1) << "row " << row << " column " << c;
    EXPECT_EQ(screen.At(c, row).background, Black) << "row " << row << " column " << c;
  }
}

bool ExpectShellTextInItsOwnColours(const TerminalCapture& screen, const std::string& text,
                                    int firstRow, int lastRow) {
  for (int row = firstRow; row <= lastRow; ++row) {
    const std::size_t at = screen.RowText(row).find(text);
    if (at == std::string::npos) continue;
    // find gives a byte offset, which is the column less one only while what precedes the text in
    // its row is ASCII: after "$ " the offset is 2 and the column 3.
    const int column = static_cast<int>(at) + 1;
    EXPECT_EQ(screen.At(column, row).foreground, -1) << "colours reset";
    EXPECT_EQ(screen.At(column, row).background, -1) << "colours reset";
    return true;
  }
  ADD_FAILURE() << text << " is on none of the rows " << firstRow << " to " << lastRow;
  return false;
}

void ExpectDefaultColoursFrom(const TerminalCapture& screen, int column, int row) {
  for (int c = column; c <= 80; ++c) {
    EXPECT_EQ(screen.At(c, row).foreground, -1) << "row " << row << " column " << c;
    EXPECT_EQ(screen.At(c, row).background, -1) << "row " << row << " column " << c;
  }
}

std::u32string Utf32(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three bytes
    // more. C3 A9 gives 3, then 3 << 6 | 0x29, which is U+00E9.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace quill::testing
