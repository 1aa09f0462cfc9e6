// Showing the screen model: drawn onto a terminal by comparing each cell
// with what the terminal already shows (the view's painter carries out what
// changed), or written as plain UTF-8 text lines when standard output is no
// terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/output_sink.h"
#include "runtime/painter.h"
#include "runtime/screen.h"
#include "runtime/terminal_restore.h"

namespace quill {

/// What the terminal shows, as far as the program drew it: everything but
/// the cells it shows, which a fresh view knows nothing of (it clears the
/// terminal and draws every row before it compares a cell).
struct TerminalViewState {
  Painter painter;               // how the terminal is drawn on (set before drawing)
  int columns = ScreenColumns;   // the terminal's width
  int rows = DefaultScreenRows;  // the terminal's height
  bool known = false;            // false: clear and draw everything
  int pendingScrolls = 0;        // model scrolls not yet shown
  int topRow = 1;                // the model row on the terminal's first row
  int cursorColumn = 0;          // the terminal's cursor; 0 when unknown
  int cursorRow = 0;
  int attribute = -1;  // the attribute the terminal draws in; -1 unknown
  // A row whose cells the terminal shows in colours the program did not
  // choose (after a clear or a scroll): every cell of it is drawn.
  bool rowDrawn[MaxScreenRows] = {};
};

/// The view with the cells the terminal shows, each set as it is drawn (a
/// row is compared only once rowDrawn says it was drawn whole).
struct TerminalView : TerminalViewState {
  Cell shown[MaxScreenRows][ScreenColumns];
};

/// A view as it starts, knowing nothing of the terminal: every field of its
/// state given its initial value at once, the cells left as they are.
inline void ResetTerminalView(TerminalView& view) {
  static_cast<TerminalViewState&>(view) = TerminalViewState{};
}

/// Brings the terminal up to the screen model, painting (through the view's
/// painter) only the cells that changed; only the rows the model marks as changed are
/// compared (the caller then takes the marks, TakeChangedRows). Columns beyond the terminal's width
/// stay undrawn; a terminal shorter than the model shows the rows that end with the cursor's row.
void RenderToTerminal(const Screen& screen, TerminalView& view, std::uint8_t normalAttribute);

/// Where a fresh line below everything in use starts.
FreshLinePlace FreshLineFor(const Screen& screen, const TerminalView& view);

/// The last drawing of a run: the terminal's own colours and its cursor at
/// the start of a fresh line below everything in use.
void FinishTerminal(const Screen& screen, TerminalView& view);

/// Writes one screen row as a UTF-8 text line, up to the end of its text.
void WriteTranscriptRow(const Cell (&row)[ScreenColumns], OutputSink& sink);

}  // namespace quill
