// The console's output: the screen model drawn onto the terminal, or its
// rows written as a plain transcript.
#include <cstddef>

#include "runtime/console_state.h"
#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/terminal_restore.h"

namespace quill {

namespace {

ConsoleState& state = consoleState;

// A row the cursor has left (a line feed, the wrap at the last column) is
// done: it goes into the transcript at once, so that a log read during the
// run, or left by a kill, names the area being read.
void WritePassedRows() {
  for (int row = state.rowsWritten + state.blankRowsHeld + 1; row < state.screen.cursorRow; ++row) {
    const Cell(&cells)[ScreenColumns] = state.screen.cells[row - 1];
    if (RowTextLength(cells) == 0) {
      ++state.blankRowsHeld;
      continue;
    }
    for (; state.blankRowsHeld > 0; --state.blankRowsHeld) SinkAppend(state.sink, "\n", 1);
    WriteTranscriptRow(cells, state.sink);
    state.rowsWritten = row;
  }
}

// The model's top row scrolled off: in the transcript already, or now.
void WriteScrolledOffRow() {
  if (state.rowsWritten > 0) {
    --state.rowsWritten;
  } else if (state.blankRowsHeld > 0) {
    --state.blankRowsHeld;
    SinkAppend(state.sink, "\n", 1);
  } else {
    WriteTranscriptRow(state.screen.scrolledOff, state.sink);
  }
}

}  // namespace

void WriteRowsInUse() {
  const int lastRow = LastRowInUse(state.screen);
  for (int row = state.rowsWritten; row < lastRow; ++row) {
    WriteTranscriptRow(state.screen.cells[row], state.sink);
  }
  state.rowsWritten = 0;
  state.blankRowsHeld = 0;
}

void PutBytes(ByteView bytes) {
  for (std::size_t i = 0; i < bytes.length; ++i) {
    if (!PutByte(state.screen, bytes.data[i])) continue;
    if (state.mode == ConsoleMode::Terminal) {
      ++state.view.pendingScrolls;
    } else {
      WriteScrolledOffRow();
    }
  }
  // Once the bytes are in: a row that scrolled off on the way, not yet
  // written, was written as it left.
  if (state.mode == ConsoleMode::Transcript) WritePassedRows();
}

DosError OutputFailure() {
  if (state.sink.error != DosError::None) return state.sink.error;
  return state.mode == ConsoleMode::Terminal ? state.view.painter.Failure() : DosError::None;
}

void ShowOnTerminal() {
  if (TerminalSizeChanged(state.sink.handle)) terminalRedrawRequested = 1;
  if (terminalRedrawRequested != 0) {
    terminalRedrawRequested = 0;
    MeasureTerminal(state.sink.handle, state.view.columns, state.view.rows);
    state.view.known = false;
  }
  RenderToTerminal(state.screen, state.view, state.normalAttribute);
  TakeChangedRows(state.screen);
  for (; state.screen.pendingBells > 0; --state.screen.pendingBells) state.view.painter.Ring();
  SinkFlush(state.sink);
  SetRestorePlace(FreshLineFor(state.screen, state.view));
}

}  // namespace quill
