/*
 * Turns the painter's operations into terminal bytes appended to an output sink. SequencePainterOn
 * bundles the functions with the sink's address, which SinkOf casts back from `self`, so the sink
 * must outlive the painter. Operations of varying length reserve their maximum with SinkSpace,
 * write there, and hand the end pointer to SinkCommit.
 */
#include "runtime/sequence_painter.h"

#include <cstring>

#include "runtime/cp437.h"
#include "runtime/terminal_sequences.h"

namespace quill {

namespace {

OutputSink& SinkOf(void* self) { return *static_cast<OutputSink*>(self); }

void Append(void* self, const char* text) { SinkAppend(SinkOf(self), text, std::strlen(text)); }

void MoveCursor(void* self, int row, int column) {
  OutputSink& sink = SinkOf(self);
  SinkCommit(sink, PutCursorPosition(SinkSpace(sink, MaxCursorPositionLength), row, column));
}

void UseAttribute(void* self, std::uint8_t attribute) {
  OutputSink& sink = SinkOf(self);
  SinkCommit(sink, PutAttribute(SinkSpace(sink, MaxAttributeLength), attribute));
}

// The terminal draws where its cursor is, in the attribute it was given:
// the place and the attribute are those already.
void PutGlyphs(void* self, int, int, std::uint8_t, const Cell* cells, int count) {
  OutputSink& sink = SinkOf(self);
  // Room for the longest encoding of each cell; only the bytes really written are committed.
  char* at = SinkSpace(sink, static_cast<std::size_t>(count) * MaxGlyphUtf8Length);
  for (int cell = 0; cell < count; ++cell) at += EncodeGlyphUtf8(cells[cell].glyph, at);
  SinkCommit(sink, at);
}

void Clear(void* self, std::uint8_t) { Append(self, ClearTerminalSequence); }

void ScrollUp(void* self, int count, std::uint8_t) {
  // A line feed scrolls only from the terminal's last row, so the caller moves the cursor there
  // first.
  for (int i = 0; i < count; ++i) Append(self, "\r\n");
}

void Ring(void* self) { Append(self, "\a"); }

void FreshLine(void* self, int row, bool scroll) {
  OutputSink& sink = SinkOf(self);
  SinkCommit(sink, PutFreshLine(SinkSpace(sink, MaxFreshLineLength), row, scroll));
}

// The terminal shows the cursor where the sequences put it.
void Show(void*, int, int) {}

// The operations return nothing, so a failed write shows only here.
DosError Failure(const void* self) { return static_cast<const OutputSink*>(self)->error; }

}  // namespace

Painter SequencePainterOn(OutputSink& sink) {
  return Painter{&sink,    MoveCursor, UseAttribute, PutGlyphs, Clear,
                 ScrollUp, Ring,       FreshLine,    Show,      Failure};
}

}  // namespace quill
