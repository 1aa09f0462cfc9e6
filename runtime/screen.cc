/*
 * Keeps the text screen as rows of cells and applies console bytes, erases and cursor moves to it.
 * Bytes enter through PutByte, whose line feeds and wraps share one scrolling step. Changes are
 * noted as a single range of rows, which the renderer compares and its caller then empties with
 * TakeChangedRows. ResetScreen has to run first, since it fills the cells that the rest reads.
 */
#include "runtime/screen.h"

#include <cstring>

namespace quill {

namespace {

void FillRow(Cell (&row)[ScreenColumns], std::uint8_t attribute) {
  for (Cell& cell : row) cell = Cell{' ', attribute};
}

// Moves the cursor one row down, scrolling the window up from the last row.
bool LineFeed(Screen& screen) {
  if (screen.cursorRow < screen.rows) {
    ++screen.cursorRow;
    return false;
  }
  // Saved before the move below overwrites the top row.
  std::memcpy(screen.scrolledOff, screen.cells[0], sizeof screen.scrolledOff);
  std::memmove(screen.cells[0], screen.cells[1],
               sizeof screen.cells[0] * static_cast<std::size_t>(screen.rows - 1));
  FillRow(screen.cells[screen.rows - 1], screen.currentAttribute);
  // The marks move up with the rows (the terminal scrolls with the model),
  // and the fresh last row is new.
  if (screen.firstChangedRow <= screen.lastChangedRow) {
    // With 25 rows, marks 3..5 become 2..4 and then 2..25; marks 1..1 become 1..0, which is empty,
    // and then 25..25.
    if (screen.firstChangedRow > 1) --screen.firstChangedRow;
    --screen.lastChangedRow;
  }
  MarkRowChanged(screen, screen.rows);
  return true;
}

}  // namespace

void MarkRowChanged(Screen& screen, int row) {
  // An empty range takes the row for both ends: widening 1..0 to row 20 would mark 1..20 instead.
  if (screen.firstChangedRow > screen.lastChangedRow) {
    screen.firstChangedRow = row;
    screen.lastChangedRow = row;
    return;
  }
  if (row < screen.firstChangedRow) screen.firstChangedRow = row;
  if (row > screen.lastChangedRow) screen.lastChangedRow = row;
}

void MarkAllRowsChanged(Screen& screen) {
  screen.firstChangedRow = 1;
  screen.lastChangedRow = MaxScreenRows;
}

void TakeChangedRows(Screen& screen) {
  screen.firstChangedRow = 1;
  screen.lastChangedRow = 0;
}

void ResetScreen(Screen& screen, int rows, std::uint8_t attribute) {
  screen.rows = rows < 1 ? 1 : (rows > MaxScreenRows ? MaxScreenRows : rows);
  screen.currentAttribute = attribute;
  screen.pendingBells = 0;
  for (int row = 0; row < screen.rows; ++row) FillRow(screen.cells[row], attribute);
  FillRow(screen.scrolledOff, attribute);
  screen.cursorColumn = 1;
  screen.cursorRow = 1;
  MarkAllRowsChanged(screen);
}

void ClearScreen(Screen& screen) {
  // Unlike ResetScreen, this keeps the attribute, the pending bells and `scrolledOff`.
  for (int row = 0; row < screen.rows; ++row) FillRow(screen.cells[row], screen.currentAttribute);
  screen.cursorColumn = 1;
  screen.cursorRow = 1;
  MarkAllRowsChanged(screen);
}

bool PutByte(Screen& screen, std::uint8_t byte) {
  switch (byte) {
    case 7:
      ++screen.pendingBells;
      return false;
    case 8:
      if (screen.cursorColumn > 1) --screen.cursorColumn;
      return false;
    case 13:
      screen.cursorColumn = 1;
      return false;
    case 10:
      // The column stays as it is; only byte 13 returns it to 1.
      return LineFeed(screen);
    default:
      break;
  }
  screen.cells[screen.cursorRow - 1][screen.cursorColumn - 1] = Cell{byte, screen.currentAttribute};
  MarkRowChanged(screen, screen.cursorRow);
  if (screen.cursorColumn < ScreenColumns) {
    ++screen.cursorColumn;
    return false;
  }
  // A glyph in column 80 of the last row scrolls at once, so the result has to be passed on here
  // too.
  screen.cursorColumn = 1;
  return LineFeed(screen);
}

void EraseBackward(Screen& screen) {
  if (screen.cursorColumn > 1) {
    MoveScreenCursor(screen, screen.cursorColumn - 1, screen.cursorRow);
  } else if (screen.cursorRow > 1) {
    MoveScreenCursor(screen, ScreenColumns, screen.cursorRow - 1);
  }
  // At column 1 of row 1 the cursor can't go back, and the cell under it is blanked.
  screen.cells[screen.cursorRow - 1][screen.cursorColumn - 1] = Cell{' ', screen.currentAttribute};
  MarkRowChanged(screen, screen.cursorRow);
}

void MoveScreenCursor(Screen& screen, int column, int row) {
  // A position outside the window changes neither coordinate.
  if (column < 1 || column > ScreenColumns || row < 1 || row > screen.rows) return;
  screen.cursorColumn = column;
  screen.cursorRow = row;
}

int RowTextLength(const Cell (&row)[ScreenColumns]) {
  int length = ScreenColumns;
  // Trailing blanks are mostly one cell repeated: four of them compared at
  // once, then the rest one by one.
  const Cell last = row[length - 1];
  if (IsBlankGlyph(last.glyph)) {
    // The attribute is compared too, so a blank in another colour ends the fast loop and the glyph
    // loop finishes.
    const Cell four[4] = {last, last, last, last};
    while (length >= 4 && std::memcmp(&row[length - 4], four, sizeof four) == 0) length -= 4;
  }
  while (length > 0 && IsBlankGlyph(row[length - 1].glyph)) --length;
  return length;
}

int LastRowInUse(const Screen& screen) {
  for (int row = screen.rows; row >= 1; --row) {
    // The search runs upward, so text below the cursor's row wins over the cursor.
    if (row == screen.cursorRow && screen.cursorColumn > 1) return row;
    if (RowTextLength(screen.cells[row - 1]) > 0) return row;
  }
  return 0;
}

}  // namespace quill
