#include "runtime/terminal_output.h"

#include <cstring>

#include "runtime/cp437.h"

namespace quill {

namespace {

void MoveTerminalCursor(TerminalView& view, int column, int row) {
  if (view.cursorColumn == column && view.cursorRow == row) return;
  view.painter.MoveCursor(row, column);
  view.cursorColumn = column;
  view.cursorRow = row;
}

void UseAttribute(TerminalView& view, std::uint8_t attribute) {
  if (view.attribute == attribute) return;
  view.painter.UseAttribute(attribute);
  view.attribute = attribute;
}

void PutGlyph(std::uint8_t glyph, OutputSink& sink) {
  char* at = SinkSpace(sink, MaxGlyphUtf8Length);
  SinkCommit(sink, at + EncodeGlyphUtf8(glyph, at));
}

// The part of the model the terminal shows: `rows` model rows from `top`,
// `columns` columns from the first.
struct Region {
  int top = 1;
  int rows = 0;
  int columns = 0;
};

// A terminal shorter than the model shows the rows that end with the
// cursor's row: where the program writes stays in sight.
Region RegionShown(const Screen& screen, const TerminalView& view) {
  Region region;
  region.rows = screen.rows < view.rows ? screen.rows : view.rows;
  region.columns = view.columns < ScreenColumns ? view.columns : ScreenColumns;
  region.top = screen.cursorRow - region.rows + 1;
  if (region.top < 1) region.top = 1;
  return region;
}

// Lets the terminal scroll with the model (so the rows that left the window
// stay in its scrollback) when the region's bottom is the terminal's last row
// and the rows still shown keep their place; anything else is drawn afresh.
void ScrollWithModel(TerminalView& view, const Region& region, std::uint8_t normalAttribute) {
  const int scrolls = view.pendingScrolls + (region.top - view.topRow);
  view.pendingScrolls = 0;
  view.topRow = region.top;
  if (!view.known || scrolls == 0) return;
  if (scrolls < 0 || scrolls >= region.rows || region.rows != view.rows) {
    view.known = false;
    return;
  }
  UseAttribute(view, normalAttribute);
  MoveTerminalCursor(view, 1, view.rows);
  view.painter.ScrollUp(scrolls, normalAttribute);
  const std::size_t kept = static_cast<std::size_t>(view.rows - scrolls);
  std::memmove(view.shown[0], view.shown[scrolls], sizeof view.shown[0] * kept);
  std::memmove(view.rowDrawn, view.rowDrawn + scrolls, sizeof view.rowDrawn[0] * kept);
  for (int row = view.rows - scrolls; row < view.rows; ++row) view.rowDrawn[row] = false;
}

// Clears the terminal in the normal attribute; what a clear leaves is the
// terminal's choice of colours, so every row is drawn after it.
void ClearTerminal(TerminalView& view, std::uint8_t normalAttribute) {
  view.attribute = -1;
  UseAttribute(view, normalAttribute);
  view.painter.Clear(normalAttribute);
  view.cursorColumn = 1;
  view.cursorRow = 1;
  for (bool& drawn : view.rowDrawn) drawn = false;
  view.known = true;
}

// The widest gap of unchanged cells that is written again rather than
// jumped with a cursor move (6 bytes or more).
constexpr int MaxRewrittenGap = 4;

// Whether the cursor, on this row a few cells before `column`, gets there
// more cheaply by writing those cells again: they show what they hold, in
// the attribute the terminal draws in now.
bool RewriteGapTo(int column, int terminalRow, const Cell (&shown)[ScreenColumns],
                  TerminalView& view) {
  const int from = view.cursorColumn;
  if (view.cursorRow != terminalRow || from < 1 || column <= from ||
      column - from > MaxRewrittenGap) {
    return false;
  }
  for (int gap = from; gap < column; ++gap) {
    if (shown[gap - 1].attribute != view.attribute) return false;
  }
  view.painter.PutGlyphs(terminalRow, from, static_cast<std::uint8_t>(view.attribute),
                         &shown[from - 1], column - from);
  view.cursorColumn = column;
  return true;
}

void DrawRow(const Cell (&cells)[ScreenColumns], int terminalRow, const Region& region,
             TerminalView& view) {
  Cell(&shown)[ScreenColumns] = view.shown[terminalRow - 1];
  const bool drawAll = !view.rowDrawn[terminalRow - 1];
  const auto toDraw = [&](int column) {
    return drawAll || !(shown[column - 1] == cells[column - 1]);
  };
  for (int column = 1; column <= region.columns;) {
    if (!toDraw(column)) {
      ++column;
      continue;
    }
    // A run of cells to draw in one attribute: one cursor move, one
    // attribute and their glyphs.
    const std::uint8_t attribute = cells[column - 1].attribute;
    int end = column + 1;
    while (end <= region.columns && cells[end - 1].attribute == attribute && toDraw(end)) ++end;
    if (!RewriteGapTo(column, terminalRow, shown, view)) {
      MoveTerminalCursor(view, column, terminalRow);
    }
    UseAttribute(view, attribute);
    view.painter.PutGlyphs(terminalRow, column, attribute, &cells[column - 1], end - column);
    for (int cell = column; cell < end; ++cell) shown[cell - 1] = cells[cell - 1];
    // In the last column the terminal's own wrap is pending: place the
    // cursor explicitly before anything else.
    view.cursorColumn = end - 1 < view.columns ? end : 0;
    column = end;
  }
  view.rowDrawn[terminalRow - 1] = true;
}

// The model's last row in use, as a row of the terminal (at most its last).
int LastTerminalRowInUse(const Screen& screen, const Region& region) {
  const int lastRow = LastRowInUse(screen) - region.top + 1;
  if (lastRow < 0) return 0;
  return lastRow > region.rows ? region.rows : lastRow;
}

}  // namespace

void RenderToTerminal(const Screen& screen, TerminalView& view, std::uint8_t normalAttribute) {
  const Region region = RegionShown(screen, view);
  ScrollWithModel(view, region, normalAttribute);
  if (!view.known) ClearTerminal(view, normalAttribute);
  // Only the rows that changed, and those the terminal shows in colours
  // the program did not choose (after a clear or a scroll), are compared:
  // every other row shows the model already. (A region that moved up, the
  // one case where a row shown could hold an older row of the model, is
  // drawn afresh by ScrollWithModel.)
  for (int row = 1; row <= region.rows; ++row) {
    const int modelRow = region.top + row - 1;
    if (view.rowDrawn[row - 1] && !RowChanged(screen, modelRow)) continue;
    DrawRow(screen.cells[modelRow - 1], row, region, view);
  }
  const int cursorColumn =
      screen.cursorColumn < region.columns ? screen.cursorColumn : region.columns;
  MoveTerminalCursor(view, cursorColumn, screen.cursorRow - region.top + 1);
  view.painter.Show(view.cursorRow, view.cursorColumn);
}

FreshLinePlace FreshLineFor(const Screen& screen, const TerminalView& view) {
  const Region region = RegionShown(screen, view);
  const int lastRow = LastTerminalRowInUse(screen, region);
  // Below the last row in use; on the terminal's last row a line feed makes
  // room. The rows from there down, drawn as the DOS screen's black, are
  // erased in the terminal's own colours: the shell's prompt starts clean.
  if (lastRow < view.rows) return {lastRow + 1, false};
  return {view.rows, true};
}

void FinishTerminal(const Screen& screen, TerminalView& view) {
  const FreshLinePlace place = FreshLineFor(screen, view);
  view.painter.FreshLine(place.row, place.scroll);
  view.painter.Show(place.row, 1);
  view.attribute = -1;
  view.cursorColumn = 0;
}

void WriteTranscriptRow(const Cell (&row)[ScreenColumns], OutputSink& sink) {
  const int length = RowTextLength(row);
  for (int column = 0; column < length; ++column) PutGlyph(row[column].glyph, sink);
  SinkAppend(sink, "\n", 1);
}

}  // namespace quill
