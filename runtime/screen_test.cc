/*
 * Checks the screen model by feeding it bytes and reading back row text, cells and cursor. Single
 * byte rules run as a table of named cases, each on a fresh 25-row screen; wrapping, scrolling,
 * cursor limits, clearing and the last used row have tests of their own. Within those, the steps
 * build on each other, so each expectation depends on the cursor the previous step left.
 */
#include "runtime/screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include "tests/support/screen_text.h"

namespace quill {
namespace {

std::string RowText(const Screen& screen, int row) { return testing::RowBytes(screen, row); }

// Drops PutByte's scroll result; a test that needs it calls PutByte itself. The cast makes a byte
// such as 0xE1 arrive as 225 also where char is signed.
void Put(Screen& screen, const std::string& bytes) {
  for (char c : bytes) PutByte(screen, static_cast<std::uint8_t>(c));
}

struct ByteRuleCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string bytes;
  std::string row1;
  // The position after the last byte. Only row 1's text is compared, so the c in
  // LineFeedKeepsTheColumn shows here alone: written at column 3 of row 2, it leaves column 4.
  int cursorColumn;
  int cursorRow;
};

// Test names carry the case; its bytes need no printing.
void PrintTo(const ByteRuleCase& c, std::ostream* out) { *out << c.name; }

class ScreenByteRules : public ::testing::TestWithParam<ByteRuleCase> {};

TEST_P(ScreenByteRules, MoveTheCursorAndFillCellsAsADosConsoleDoes) {
  const ByteRuleCase& c = GetParam();
  Screen screen;
  ResetScreen(screen, 25, LightGreyOnBlack);
  Put(screen, c.bytes);
  EXPECT_EQ(RowText(screen, 1), c.row1);
  EXPECT_EQ(screen.cursorColumn, c.cursorColumn);
  EXPECT_EQ(screen.cursorRow, c.cursorRow);
}

// The control byte case gives its length, 4, because the string holds a NUL at which a plain
// literal would end after two bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenByteRules,
    ::testing::Values(ByteRuleCase{"Printable", "abc", "abc", 4, 1},
                      ByteRuleCase{"BellLeavesNoMark", "a\ab", "ab", 3, 1},
                      ByteRuleCase{"BackspaceMovesLeftWithoutErasing", "ab\b", "ab", 2, 1},
                      ByteRuleCase{"BackspaceStopsAtTheLeftEdge", "\b\bx", "x", 2, 1},
                      ByteRuleCase{"CarriageReturnGoesToColumnOne", "abc\rX", "Xbc", 2, 1},
                      ByteRuleCase{"LineFeedKeepsTheColumn", "ab\nc", "ab", 4, 2},
                      ByteRuleCase{"OtherControlBytesAreGlyphs", std::string("\x1b\x1a\x00\t", 4),
                                   std::string("\x1b\x1a\x00\t", 4), 5, 1},
                      ByteRuleCase{"SharpSIsAGlyph", "1.0\xE1", "1.0\xE1", 5, 1}),
    [](const ::testing::TestParamInfo<ByteRuleCase>& info) { return info.param.name; });

TEST(Screen, ABellIsCountedForTheTerminal) {
  Screen screen;
  ResetScreen(screen, 25, LightGreyOnBlack);
  Put(screen, "\a\a");
  EXPECT_EQ(screen.pendingBells, 2);
}

TEST(Screen, WrapsAsSoonAsTheLastColumnIsFilled) {
  Screen screen;
  ResetScreen(screen, 25, LightGreyOnBlack);
  // The 80th byte already moves the cursor to row 2, so the CR LF below goes on to row 3 and row 2
  // stays empty.
  Put(screen, std::string(80, 'x'));
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 2);
  // An 80-character line followed by CR LF leaves an empty row behind it.
  Put(screen, "\r\nnext");
  EXPECT_EQ(RowText(screen, 2), "");
  EXPECT_EQ(RowText(screen, 3), "next");
  // From row 3 the line feed leads to row 4, which takes 80 of the 85 bytes; the other five fill
  // row 5 and leave column 6.
  Put(screen, "\r\n" + std::string(85, 'y'));
  EXPECT_EQ(RowText(screen, 4), std::string(80, 'y'));
  EXPECT_EQ(RowText(screen, 5), "yyyyy");
  EXPECT_EQ(screen.cursorColumn, 6);
}

TEST(Screen, ScrollsFromTheLastRowWithANewRowInTheCurrentAttribute) {
  Screen screen;
  ResetScreen(screen, 3, LightGreyOnBlack);
  Put(screen, "one\r\ntwo\r\nthree");
  // Set after the text is written, so that 0x1F can appear only in the row the scroll adds.
  screen.currentAttribute = 0x1F;
  EXPECT_TRUE(PutByte(screen, '\n'));
  EXPECT_EQ(screen.scrolledOff[0].glyph, 'o');
  EXPECT_EQ(RowText(screen, 1), "two");
  EXPECT_EQ(RowText(screen, 2), "three");
  EXPECT_EQ(RowText(screen, 3), "");
  for (const Cell& cell : screen.cells[2]) EXPECT_EQ(cell, (Cell{' ', 0x1F}));
  EXPECT_EQ(screen.cursorRow, 3);
  // A line feed keeps the column: "three" had left it at 6.
  EXPECT_EQ(screen.cursorColumn, 6);
  // A byte in the bottom-right cell scrolls too.
  MoveScreenCursor(screen, 80, 3);
  EXPECT_TRUE(PutByte(screen, 'z'));
  // The byte was written on row 3 and the scroll it caused carried it to row 2, index 1.
  EXPECT_EQ(screen.cells[1][79].glyph, 'z');
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 3);
}

TEST(Screen, MoveCursorOutsideTheWindowLeavesTheCursor) {
  Screen screen;
  ResetScreen(screen, 25, LightGreyOnBlack);
  MoveScreenCursor(screen, 10, 5);
  // Each limit is tried one step outside, 0 and 81 for columns, 0 and 26 for rows, with the other
  // coordinate valid, so that each check is tested by itself.
  for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}}) {
    MoveScreenCursor(screen, column, row);
    EXPECT_EQ(screen.cursorColumn, 10);
    EXPECT_EQ(screen.cursorRow, 5);
  }
  MoveScreenCursor(screen, 80, 25);
  EXPECT_EQ(screen.cursorColumn, 80);
  EXPECT_EQ(screen.cursorRow, 25);
}

TEST(Screen, ClearFillsWithBlanksInTheCurrentAttributeAndHomesTheCursor) {
  Screen screen;
  ResetScreen(screen, 25, LightGreyOnBlack);
  Put(screen, "text\r\nmore");
  screen.currentAttribute = 0x4E;
  ClearScreen(screen);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 1);
  for (int row = 0; row < 25; ++row) {
    for (const Cell& cell : screen.cells[row]) ASSERT_EQ(cell, (Cell{' ', 0x4E}));
  }
}

TEST(Screen, LastRowInUseCountsTextAndACursorPastColumnOne) {
  Screen screen;
  ResetScreen(screen, 25, LightGreyOnBlack);
  EXPECT_EQ(LastRowInUse(screen), 0);
  // Leaves the cursor at column 1 of row 3, where it does not count, so row 1 with its letter is
  // the last in use.
  Put(screen, "a\r\n\r\n");
  EXPECT_EQ(LastRowInUse(screen), 1);
  // Two spaces add no text, but they move the cursor to column 3, and that alone makes row 3
  // count.
  Put(screen, "  ");
  EXPECT_EQ(LastRowInUse(screen), 3);
}

}  // namespace
}  // namespace quill
