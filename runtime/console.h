// The console: the screen model, its text file, colours, cursor, pause and
// the break key, drawn onto the terminal or written as a plain transcript.
#pragma once

#include <cstdint>

#include "runtime/byte_string.h"
#include "runtime/console_mode.h"
#include "runtime/console_pause.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"

namespace quill {

/// The console text file, open for writing once the console is started.
extern TextFile console;

/// Starts the console on standard output: Terminal when it is a terminal,
/// Transcript otherwise. The normal attribute is the one the terminal shows
/// at the start where it can be read (a Windows console), else light grey on
/// black.
void StartConsole();

/// Starts the console in `mode` on `handle` with a screen of `rows` rows.
void StartConsoleFor(ConsoleMode mode, FileHandle handle, int rows,
                     std::uint8_t normalAttribute = LightGreyOnBlack);

void ClearWindow();

/// CurrentAttribute becomes (CurrentAttribute AND 0x70) OR f, where f is
/// `color` below 16 and (color AND 0x0F) OR 0x80 (blink) otherwise.
void SetTextColor(std::uint8_t color);
void RestoreNormalAttribute();

/// Moves the cursor when the position lies inside the window.
void MoveCursor(int column, int row);
int CursorRow();
int WindowRows();

/// Whether the error pending now is the one the console's last write
/// statement left there because its transcript could not be written (a log
/// on a full disk, a pipe whose reader has gone); taken once. A terminal's
/// failure is never such an error.
bool TakeTranscriptFailure();

struct ConsoleClosing {
  bool breakTaken = false;  // a break request was acted upon: exit with 255
  DosError error =
      DosError::None;  // the screen could not be written out, or the terminal not restored
};

/// The console's end: acts on a pending break request ("^C" CR LF) when
/// `actOnBreak`, shows the rest of the screen and restores the terminal.
ConsoleClosing CloseConsole(bool actOnBreak = true);

}  // namespace quill
