// The console's own state (console_state.cc) and the pieces its source
// files share, from the bottom up: console_output.cc, then
// console_echo.cc and console_pause.cc, then console.cc. The program uses
// console.h; the tests read the screen model here.
#pragma once

#include <cstdint>

#include "runtime/byte_string.h"
#include "runtime/console_mode.h"
#include "runtime/keyboard.h"
#include "runtime/output_sink.h"
#include "runtime/screen.h"
#include "runtime/terminal_output.h"

namespace quill {

/// The console's own settings and counts, which a start gives their
/// initial values at once (StartConsoleFor).
struct ConsoleSettings {
  bool started = false;
  ConsoleMode mode = ConsoleMode::Transcript;
  // The transcript's keyboard: standard input a terminal while standard
  // output is not. Typed keys are echoed to that terminal as they come.
  bool keyboardSession = false;
  std::uint8_t normalAttribute = LightGreyOnBlack;
  // The transcript: the model's top rows already in it, and the blank rows
  // after those that the cursor has passed, held back until a row with text
  // follows them (a run that ends below them leaves them out, as the end of
  // the window does).
  int rowsWritten = 0;
  int blankRowsHeld = 0;
  // The error the last write statement left pending was the transcript's
  // (see TakeTranscriptFailure).
  bool transcriptFailureRaised = false;
};

/// The settings with the parts that have buffers of their own, each reset
/// whole by its own reset but for what it holds (the screen's rows, the
/// cells the terminal shows, the sinks' bytes), set as it is used.
struct ConsoleState : ConsoleSettings {
  // Made at start-up in zeroed memory: only the fields with initial values
  // are set, and nothing is zeroed again.
  ConsoleState() {}  // NOLINT(modernize-use-equals-default): not constexpr, nothing zeroed

  OutputSink echo;
  Screen screen;
  TerminalView view;
  OutputSink sink;
};

/// The console, program-wide.
extern ConsoleState consoleState;

/// Puts written bytes into the screen model; rows that scroll off or are
/// passed go into the transcript, or are counted for the terminal's scroll.
void PutBytes(ByteView bytes);

/// The transcript: the rows in use not yet in it; the model starts afresh.
void WriteRowsInUse();

/// Draws the model onto the terminal and remembers how a signal can leave
/// the terminal tidy.
void ShowOnTerminal();

/// The first failure of the console's output: its sink's, or on a console
/// painted through the system's own functions, the painter's.
DosError OutputFailure();

/// Draws the screen again when the terminal asked for it (SIGCONT,
/// SIGWINCH); called where the program waits. A failure stays in the sink
/// for the next write statement to report.
void RedrawIfRequested();

/// How typed keys show: on the screen, and on the keyboard's own terminal
/// while the output is a transcript.
extern const KeyEcho consoleEcho;

}  // namespace quill
