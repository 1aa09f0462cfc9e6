// How the renderer's decisions reach a terminal. The renderer works out what
// changed (runs of cells in one attribute, cursor moves, clears, scrolls);
// a painter carries each operation out with what it draws with: the
// sequence painter appends an ANSI/VT terminal's sequences to its output
// sink, a system's own painter calls that system's console functions. The
// renderer knows neither.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/dos_error.h"
#include "runtime/files.h"

namespace quill {

/// The operations, at the terminal's positions (from 1), each on `self`,
/// the painter's own output. The first operation that fails is kept
/// (failure); the ones after it still paint what they can.
struct Painter {
  void* self = nullptr;
  /// The cursor to `row`, `column`.
  void (*moveCursor)(void* self, int row, int column) = nullptr;
  /// What is drawn from now on is drawn in `attribute`.
  void (*useAttribute)(void* self, std::uint8_t attribute) = nullptr;
  /// The glyphs of `count` cells from the cursor on, in the attribute in
  /// use; the cursor moves past them, or stays in the last column.
  void (*putGlyphs)(void* self, const Cell* cells, int count) = nullptr;
  /// Every cell blank in the attribute in use, the cursor at the top left.
  void (*clear)(void* self) = nullptr;
  /// `count` line feeds with the cursor on the last row: the rows move up,
  /// the rows that come in are blank in the attribute in use.
  void (*scrollUp)(void* self, int count) = nullptr;
  /// The bell.
  void (*ring)(void* self) = nullptr;
  /// The terminal's own colours back and the cursor at the start of `row`,
  /// erasing from there down; with `scroll` (the last row) a line feed
  /// first makes a fresh row.
  void (*freshLine)(void* self, int row, bool scroll) = nullptr;
  /// The drawing is whole: the cursor shows where it was moved last.
  void (*show)(void* self) = nullptr;
  /// The first failed operation's error; DosError::None while none failed.
  DosError (*failure)(const void* self) = nullptr;

  void MoveCursor(int row, int column) const { moveCursor(self, row, column); }
  void UseAttribute(std::uint8_t attribute) const { useAttribute(self, attribute); }
  void PutGlyphs(const Cell* cells, int count) const { putGlyphs(self, cells, count); }
  void Clear() const { clear(self); }
  void ScrollUp(int count) const { scrollUp(self, count); }
  void Ring() const { ring(self); }
  void FreshLine(int row, bool scroll) const { freshLine(self, row, scroll); }
  void Show() const { show(self); }
  DosError Failure() const { return failure(self); }
};

/// The system's own painter for the console `handle` (as BeginTerminalSession
/// returned it), where the system draws its console through functions of its
/// own; nullptr where the terminal takes the sequences of an ANSI/VT
/// terminal (every POSIX terminal). The drawing's one question to the
/// terminal seam.
const Painter* SystemPainter(FileHandle handle);

}  // namespace quill
