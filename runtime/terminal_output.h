// Showing the screen model: drawn onto an ANSI/VT terminal by comparing each
// cell with what the terminal already shows, or written as plain UTF-8 text
// lines when standard output is no terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/files.h"
#include "runtime/screen.h"

namespace quill {

/// How long, in all, the console's writes may wait for a terminal that takes
/// nothing once a stop was requested.
inline constexpr int StopWaitMs = 2000;

/// Bytes on their way to a descriptor. The first failed write is kept in
/// `error` and all later output is dropped, so a dead terminal or a closed
/// pipe never blocks the program's end. Once a stop was requested, every
/// write waits first for the terminal to take bytes, out of StopWaitMs in
/// all: a terminal that takes nothing is given up on (HardwareFailure).
struct OutputSink {
  FileHandle handle = NoFileHandle;
  DosError error = DosError::None;  // the first failed write's
  bool stopSeen = false;            // a stop was requested: the writes wait bounded
  int stopWaitLeftMs = StopWaitMs;  // what is left of that wait
  std::size_t length = 0;
  char bytes[16384] = {};
};

void SinkAppend(OutputSink& sink, const char* text, std::size_t length);
void SinkFlush(OutputSink& sink);

/// Room for `count` more bytes (at most a row's glyphs) at the sink's end, written out
/// first where the buffer has less: the caller writes them there and ends
/// with SinkCommit. The drawing path's way to the buffer, without a call a
/// byte.
inline char* SinkSpace(OutputSink& sink, std::size_t count) {
  if (sizeof sink.bytes - sink.length < count) SinkFlush(sink);
  return sink.bytes + sink.length;
}
inline void SinkCommit(OutputSink& sink, const char* end) {
  sink.length = static_cast<std::size_t>(end - sink.bytes);
}

/// What the terminal shows, as far as the program drew it.
struct TerminalView {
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
  Cell shown[MaxScreenRows][ScreenColumns];
};

/// Brings the terminal up to the screen model, writing escape codes only for
/// the cells that changed; only the rows the model marks as changed are
/// compared (the caller then takes the marks, TakeChangedRows). Columns beyond the terminal's width
/// stay undrawn; a terminal shorter than the model shows the rows that end with the cursor's row.
void RenderToTerminal(const Screen& screen, TerminalView& view, std::uint8_t normalAttribute,
                      OutputSink& sink);

/// The terminal's own colours back and the cursor at the start of a fresh
/// line below everything in use; returns its length.
std::size_t FreshLineSequence(const Screen& screen, const TerminalView& view, char (&out)[32]);

/// The last drawing of a run: the terminal's own colours and its cursor at
/// the start of a fresh line below everything in use.
void FinishTerminal(const Screen& screen, TerminalView& view, OutputSink& sink);

/// Writes one screen row as a UTF-8 text line, up to the end of its text.
void WriteTranscriptRow(const Cell (&row)[ScreenColumns], OutputSink& sink);

}  // namespace quill
