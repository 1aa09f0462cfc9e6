// What both terminal seams keep for their signal and fault handlers: the
// bytes that leave the terminal tidy, readable at any moment, whatever the
// program was doing when the handler ran.
#pragma once

#include <atomic>
#include <cstddef>

namespace quill {

/// The restore sequence in effect: `length` bytes from `text`, which put
/// the cursor at the start of `row` (after a line feed when `scroll`); row 0
/// when there is none.
struct RestoreText {
  const char* text = nullptr;
  std::size_t length = 0;
  int row = 0;
  bool scroll = false;
};

/// The sequence a handler writes now. Safe in a signal handler:
/// SetRestorePlace fills the slot not in use and only then switches to it.
RestoreText CurrentRestoreSequence();

/// What leaves the terminal tidy when a signal ends or stops the program:
/// its own colours back and the cursor on a fresh line at `row`, made by a
/// line feed when `scroll` (the fresh line's sequence, terminal_sequences.h).
void SetRestorePlace(int row, bool scroll);

/// No sequence: the session has not drawn anything yet.
void ClearRestoreSequence();

}  // namespace quill
