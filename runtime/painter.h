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
///
/// The renderer keeps the one account of where the terminal's cursor is and
/// which attribute it draws in (TerminalView), and gives each drawing
/// operation its place and its attribute. A terminal that has a cursor and
/// an attribute of its own (an ANSI/VT terminal) is told each change of
/// them as the renderer makes it (moveCursor, useAttribute); a painter that
/// paints at positions (a console's cell functions) leaves those two out.
struct Painter {
  void* self = nullptr;
  /// The cursor to `row`, `column` (optional).
  void (*moveCursor)(void* self, int row, int column) = nullptr;
  /// What is drawn from now on is drawn in `attribute` (optional).
  void (*useAttribute)(void* self, std::uint8_t attribute) = nullptr;
  /// The glyphs of `count` cells from `row`, `column` on, in `attribute`
  /// (where the cursor was moved, in the attribute in use); the cursor
  /// moves past them, or stays in the last column.
  void (*putGlyphs)(void* self, int row, int column, std::uint8_t attribute, const Cell* cells,
                    int count) = nullptr;
  /// Every cell blank in `attribute` (the one in use), the cursor at the
  /// top left.
  void (*clear)(void* self, std::uint8_t attribute) = nullptr;
  /// `count` line feeds with the cursor on the last row: the rows move up,
  /// the rows that come in are blank in `attribute` (the one in use).
  void (*scrollUp)(void* self, int count, std::uint8_t attribute) = nullptr;
  /// The bell.
  void (*ring)(void* self) = nullptr;
  /// The terminal's own colours back and the cursor at the start of `row`,
  /// erasing from there down; with `scroll` (the last row) a line feed
  /// first makes a fresh row.
  void (*freshLine)(void* self, int row, bool scroll) = nullptr;
  /// The drawing is whole: the cursor shows at `row`, `column` (where it
  /// was moved last).
  void (*show)(void* self, int row, int column) = nullptr;
  /// The first failed operation's error; DosError::None while none failed.
  DosError (*failure)(const void* self) = nullptr;

  void MoveCursor(int row, int column) const {
    if (moveCursor != nullptr) moveCursor(self, row, column);
  }
  void UseAttribute(std::uint8_t attribute) const {
    if (useAttribute != nullptr) useAttribute(self, attribute);
  }
  void PutGlyphs(int row, int column, std::uint8_t attribute, const Cell* cells, int count) const {
    putGlyphs(self, row, column, attribute, cells, count);
  }
  void Clear(std::uint8_t attribute) const { clear(self, attribute); }
  void ScrollUp(int count, std::uint8_t attribute) const { scrollUp(self, count, attribute); }
  void Ring() const { ring(self); }
  void FreshLine(int row, bool scroll) const { freshLine(self, row, scroll); }
  void Show(int row, int column) const { show(self, row, column); }
  DosError Failure() const { return failure(self); }
};

/// The system's own painter for the console `handle` (as BeginTerminalSession
/// returned it), where the system draws its console through functions of its
/// own; nullptr where the terminal takes the sequences of an ANSI/VT
/// terminal (every POSIX terminal). The drawing's one question to the
/// terminal seam.
const Painter* SystemPainter(FileHandle handle);

}  // namespace quill
