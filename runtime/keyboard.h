// The DOS console's line input, for a listing typed at the terminal: keys
// are read one at a time, echoed through the console's screen and edited
// until Enter gives the line, with CR LF, to the reader.
#pragma once

#include "runtime/byte_string.h"
#include "runtime/text_file.h"

namespace quill {

/// Standard input read as the keyboard, while it is the terminal the console
/// draws on. Each opening starts a fresh line input.
extern const InputDevice keyboard;

/// What the line input draws, through the console (console.cc).
void EchoTyped(ByteView bytes);
/// Backspace: the last typed cell becomes a blank and the cursor goes back
/// to it, up a row when the line had wrapped.
void EraseTypedCell();
/// What comes after the input starts on a row of its own.
void EndTypedRow();

}  // namespace quill
