// The painter of ANSI/VT terminals: each operation as the sequences that
// terminal_sequences.h forms, appended to the sink.
#include "runtime/painter.h"

#include <cstring>

#include "runtime/cp437.h"
#include "runtime/terminal_sequences.h"

namespace quill {

namespace {

void Append(OutputSink& sink, const char* text) { SinkAppend(sink, text, std::strlen(text)); }

void MoveCursor(OutputSink& sink, int row, int column) {
  SinkCommit(sink, PutCursorPosition(SinkSpace(sink, MaxCursorPositionLength), row, column));
}

void UseAttribute(OutputSink& sink, std::uint8_t attribute) {
  SinkCommit(sink, PutAttribute(SinkSpace(sink, MaxAttributeLength), attribute));
}

void PutGlyphs(OutputSink& sink, const Cell* cells, int count) {
  char* at = SinkSpace(sink, static_cast<std::size_t>(count) * MaxGlyphUtf8Length);
  for (int cell = 0; cell < count; ++cell) at += EncodeGlyphUtf8(cells[cell].glyph, at);
  SinkCommit(sink, at);
}

void Clear(OutputSink& sink) { Append(sink, ClearTerminalSequence); }

void ScrollUp(OutputSink& sink, int count) {
  for (int i = 0; i < count; ++i) Append(sink, "\r\n");
}

void Ring(OutputSink& sink) { Append(sink, "\a"); }

void FreshLine(OutputSink& sink, int row, bool scroll) {
  SinkCommit(sink, PutFreshLine(SinkSpace(sink, MaxFreshLineLength), row, scroll));
}

// The terminal shows the cursor where the sequences put it.
void Show(OutputSink&) {}

}  // namespace

const Painter sequencePainter{MoveCursor, UseAttribute, PutGlyphs, Clear,
                              ScrollUp,   Ring,         FreshLine, Show};

}  // namespace quill
