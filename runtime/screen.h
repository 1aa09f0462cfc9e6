// The text screen as the program sees it: 80 columns of cells, each a code
// page 437 byte and an attribute byte, a cursor, and the byte rules of a DOS
// console.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/text_mode.h"

namespace quill {

/// The screen model. Positions are 1-based, column before row.
struct Screen {
  int rows = DefaultScreenRows;
  int cursorColumn = 1;
  int cursorRow = 1;
  std::uint8_t currentAttribute = LightGreyOnBlack;
  int pendingBells = 0;  // bells rung since the terminal last heard them
  // The rows in use (`rows` of them) once ResetScreen has filled them; the
  // rest are never read.
  Cell cells[MaxScreenRows][ScreenColumns];
  Cell scrolledOff[ScreenColumns];  // the top row that the last scroll pushed out
  // The rows whose cells changed since the renderer last took them (1-based,
  // firstChangedRow > lastChangedRow when none did).
  int firstChangedRow = 1;
  int lastChangedRow = MaxScreenRows;
};

/// Notes that cells of `row` changed, for the renderer.
void MarkRowChanged(Screen& screen, int row);

/// Notes that every row may have changed (a clear, a scroll).
void MarkAllRowsChanged(Screen& screen);

/// The changed rows, which the caller has drawn: none are left.
void TakeChangedRows(Screen& screen);

/// Whether `row` changed since the renderer last took the changes.
inline bool RowChanged(const Screen& screen, int row) {
  return row >= screen.firstChangedRow && row <= screen.lastChangedRow;
}

/// Starts an empty screen of `rows` rows (clamped to 1..MaxScreenRows): only
/// those rows are filled.
void ResetScreen(Screen& screen, int rows, std::uint8_t attribute);

/// Fills the window with blanks in the current attribute; the cursor goes to
/// column 1, row 1.
void ClearScreen(Screen& screen);

/// Applies one written byte: 7 rings the bell, 8 moves left (not past the
/// edge), 13 goes to column 1, 10 goes down one row; any other byte fills the
/// cell under the cursor and advances it, at once to the next row after the
/// last column. Returns true when the byte scrolled the window up; the row
/// pushed out is then in `scrolledOff`.
bool PutByte(Screen& screen, std::uint8_t byte);

/// An erasing backspace, as a line input makes it: the cursor goes back one
/// cell (up to the last column of the row above from column 1) and that cell
/// becomes a blank in the current attribute.
void EraseBackward(Screen& screen);

/// Moves the cursor when (column, row) lies inside the window.
void MoveScreenCursor(Screen& screen, int column, int row);

/// A glyph that shows as a blank: space, NUL and 0xFF (a no-break space).
constexpr bool IsBlankGlyph(std::uint8_t glyph) {
  return glyph == ' ' || glyph == 0x00 || glyph == 0xFF;
}

/// A row's text span: the number of its cells up to its last non-blank one.
int RowTextLength(const Cell (&row)[ScreenColumns]);

/// The last row that holds anything: a non-blank cell, or the cursor when it
/// is past column 1. 0 for an empty screen.
int LastRowInUse(const Screen& screen);

}  // namespace quill
