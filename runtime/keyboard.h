// The DOS console's line input, for a listing typed at the terminal: keys
// are read one at a time, echoed through the console's screen and edited
// until Enter gives the line, with CR LF, to the reader.
#pragma once

#include "runtime/byte_string.h"
#include "runtime/text_file.h"

namespace quill {

/// Standard input read as the keyboard, while it is a terminal. Each opening
/// starts a fresh line input.
extern const InputDevice keyboard;

/// What the line input draws with: lent by whoever shows the keys (the
/// console), so that the keyboard knows nothing of the screen.
struct KeyEcho {
  void (*show)(ByteView bytes) = nullptr;  // typed glyphs, the bell, CR LF
  /// Backspace: the last typed cell becomes a blank and the cursor goes back
  /// to it, up a row when the line had wrapped.
  void (*erase)() = nullptr;
  void (*endRow)() = nullptr;  // what comes after the input starts on a row of its own
};

/// Lends the keyboard its echo (nullptr: keys are shown nowhere).
void SetKeyEcho(const KeyEcho* echo);

}  // namespace quill
