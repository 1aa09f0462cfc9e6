// How the renderer's decisions reach a terminal. The renderer works out what
// changed (runs of cells in one attribute, cursor moves, clears, scrolls);
// a painter carries each operation out: the sequence painter as the escape
// sequences of an ANSI/VT terminal, a system's own painter through that
// system's console functions.
#pragma once

#include <cstdint>

#include "runtime/output_sink.h"
#include "runtime/screen.h"

namespace quill {

/// The operations, at the terminal's positions (from 1). Each works on
/// `sink`: the sequence painter appends to it; a painter that draws through
/// console functions draws at once and keeps its first failure in
/// sink.error.
struct Painter {
  /// The cursor to `row`, `column`.
  void (*moveCursor)(OutputSink& sink, int row, int column);
  /// What is drawn from now on is drawn in `attribute`.
  void (*useAttribute)(OutputSink& sink, std::uint8_t attribute);
  /// The glyphs of `count` cells from the cursor on, in the attribute in
  /// use; the cursor moves past them, or stays in the last column.
  void (*putGlyphs)(OutputSink& sink, const Cell* cells, int count);
  /// Every cell blank in the attribute in use, the cursor at the top left.
  void (*clear)(OutputSink& sink);
  /// `count` line feeds with the cursor on the last row: the rows move up,
  /// the rows that come in are blank in the attribute in use.
  void (*scrollUp)(OutputSink& sink, int count);
  /// The bell.
  void (*ring)(OutputSink& sink);
  /// The terminal's own colours back and the cursor at the start of `row`,
  /// erasing from there down; with `scroll` (the last row) a line feed
  /// first makes a fresh row.
  void (*freshLine)(OutputSink& sink, int row, bool scroll);
  /// The drawing is whole: the cursor shows where it was moved last.
  void (*show)(OutputSink& sink);
};

/// The painter of ANSI/VT terminals, through the sequences of
/// terminal_sequences.h.
extern const Painter sequencePainter;

}  // namespace quill
