#include "runtime/console.h"

#include <cstring>

#include "runtime/cp437.h"
#include "runtime/keyboard.h"
#include "runtime/made_at_start.h"
#include "runtime/sequence_painter.h"
#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/terminal_output.h"
#include "runtime/terminal_restore.h"

namespace quill {

TextFile console;

namespace {

struct ConsoleState {
  bool started = false;
  ConsoleMode mode = ConsoleMode::ModelOnly;
  // The transcript's keyboard: standard input a terminal while standard
  // output is not. Typed keys are echoed to that terminal as they come.
  bool keyboardSession = false;
  OutputSink echo;
  std::uint8_t normalAttribute = LightGreyOnBlack;
  Screen screen;
  TerminalView view;
  OutputSink sink;
  // The transcript: the model's top rows already in it, and the blank rows
  // after those that the cursor has passed, held back until a row with text
  // follows them (a run that ends below them leaves them out, as the end of
  // the window does).
  int rowsWritten = 0;
  int blankRowsHeld = 0;
};
// Made when the program starts rather than kept in its data: all but a few
// bytes of it are zero.
ConsoleState state = MadeAtStart<ConsoleState>();

// The rows in use not yet in the transcript; the model starts afresh.
void WriteRowsInUse() {
  const int lastRow = LastRowInUse(state.screen);
  for (int row = state.rowsWritten; row < lastRow; ++row) {
    WriteTranscriptRow(state.screen.cells[row], state.sink);
  }
  state.rowsWritten = 0;
  state.blankRowsHeld = 0;
}

// A row the cursor has left (a line feed, the wrap at the last column) is
// done: it goes into the transcript at once, so that a log read during the
// run, or left by a kill, names the area being read.
void WritePassedRows() {
  for (int row = state.rowsWritten + state.blankRowsHeld + 1; row < state.screen.cursorRow; ++row) {
    const Cell(&cells)[ScreenColumns] = state.screen.cells[row - 1];
    if (RowTextLength(cells) == 0) {
      ++state.blankRowsHeld;
      continue;
    }
    for (; state.blankRowsHeld > 0; --state.blankRowsHeld) SinkAppend(state.sink, "\n", 1);
    WriteTranscriptRow(cells, state.sink);
    state.rowsWritten = row;
  }
}

// The model's top row scrolled off: in the transcript already, or now.
void WriteScrolledOffRow() {
  if (state.rowsWritten > 0) {
    --state.rowsWritten;
  } else if (state.blankRowsHeld > 0) {
    --state.blankRowsHeld;
    SinkAppend(state.sink, "\n", 1);
  } else {
    WriteTranscriptRow(state.screen.scrolledOff, state.sink);
  }
}

// The first failure of the console's output: its sink's, or on a console
// painted through the system's own functions, the painter's.
DosError OutputFailure() {
  if (state.sink.error != DosError::None) return state.sink.error;
  return state.mode == ConsoleMode::Terminal ? state.view.painter.Failure() : DosError::None;
}

// Draws the model and remembers how a signal can leave the terminal tidy.
void ShowOnTerminal() {
  if (TerminalSizeChanged(state.sink.handle)) terminalRedrawRequested = 1;
  if (terminalRedrawRequested != 0) {
    terminalRedrawRequested = 0;
    MeasureTerminal(state.sink.handle, state.view.columns, state.view.rows);
    state.view.known = false;
  }
  RenderToTerminal(state.screen, state.view, state.normalAttribute);
  TakeChangedRows(state.screen);
  for (; state.screen.pendingBells > 0; --state.screen.pendingBells) state.view.painter.Ring();
  SinkFlush(state.sink);
  const FreshLinePlace restore = FreshLineFor(state.screen, state.view);
  SetRestorePlace(restore.row, restore.scroll);
}

void PutBytes(ByteView bytes) {
  for (std::size_t i = 0; i < bytes.length; ++i) {
    if (!PutByte(state.screen, bytes.data[i])) continue;
    if (state.mode == ConsoleMode::Terminal) {
      ++state.view.pendingScrolls;
    } else if (state.mode == ConsoleMode::Transcript) {
      WriteScrolledOffRow();
    }
  }
  // Once the bytes are in: a row that scrolled off on the way, not yet
  // written, was written as it left.
  if (state.mode == ConsoleMode::Transcript) WritePassedRows();
}

// The echo of typed keys on the keyboard's own terminal, while standard
// output is redirected: glyphs as UTF-8, the bell, CR and LF as they are.
void EchoToKeyboardTerminal(ByteView bytes) {
  for (std::size_t i = 0; i < bytes.length; ++i) {
    const std::uint8_t byte = bytes.data[i];
    if (byte == '\a' || byte == '\r' || byte == '\n') {
      SinkAppend(state.echo, reinterpret_cast<const char*>(&byte), 1);
    } else {
      char glyph[MaxGlyphUtf8Length];
      SinkAppend(state.echo, glyph, static_cast<std::size_t>(EncodeGlyphUtf8(byte, glyph)));
    }
  }
  SinkFlush(state.echo);
}

void EchoTyped(ByteView bytes) {
  PutBytes(bytes);
  if (state.mode == ConsoleMode::Terminal) ShowOnTerminal();
  if (state.keyboardSession) EchoToKeyboardTerminal(bytes);
}

void EraseTypedCell() {
  EraseBackward(state.screen);
  if (state.mode == ConsoleMode::Terminal) ShowOnTerminal();
  if (state.keyboardSession) {
    SinkAppend(state.echo, "\b \b", 3);
    SinkFlush(state.echo);
  }
}

void EndTypedRow() {
  if (state.screen.cursorColumn > 1) EchoTyped("\r\n");
}

const KeyEcho consoleEcho{EchoTyped, EraseTypedCell, EndTypedRow};

// Draws the screen again when the terminal asked for it (SIGCONT, SIGWINCH);
// called where the program waits: in pauses and in interrupted file waits. A
// failure stays in the sink for the next write statement to report.
void RedrawIfRequested() {
  if (terminalRedrawRequested == 0) return;
  if (state.mode == ConsoleMode::Terminal) {
    ShowOnTerminal();
  } else {
    terminalRedrawRequested = 0;  // nothing here to draw again
  }
}

// The console text file's device: the bytes of a write statement, then its
// end, when the text is shown and a stop request is left pending for the
// statement's check.
void ConsoleWriteBytes(ByteView bytes) { PutBytes(bytes); }

void ConsoleEndStatement() {
  if (state.mode == ConsoleMode::Terminal) {
    ShowOnTerminal();
  } else if (state.mode == ConsoleMode::Transcript) {
    SinkFlush(state.sink);
  }
  if (StopRequested()) SetIoError(DosError::StopPending);
  if (const DosError failed = OutputFailure(); failed != DosError::None) SetIoError(failed);
}

const OutputDevice consoleDevice{ConsoleWriteBytes, ConsoleEndStatement};

FileOutcome ReadNothing(std::uint8_t*, std::uint32_t) { return {}; }
const InputDevice unreachableKeyboard{ReadNothing, nullptr, nullptr};

}  // namespace

void StartConsole() {
  const FileHandle input = StandardInputHandle();
  const bool typedAtATerminal = IsTerminal(input);
  if (IsTerminal(StandardOutputHandle())) {
    int columns = ScreenColumns;
    int rows = DefaultScreenRows;
    MeasureTerminal(StandardOutputHandle(), columns, rows);
    StartConsoleFor(ConsoleMode::Terminal, StandardOutputHandle(), rows,
                    TerminalNormalAttribute(StandardOutputHandle()));
    state.view.columns = columns;
    state.view.rows = rows;
    // A listing typed at the keyboard is DOS console input.
    if (typedAtATerminal) SetStandardInputDevice(&keyboard);
  } else {
    StartConsoleFor(ConsoleMode::Transcript, StandardOutputHandle(), DefaultScreenRows);
    // Standard input is still the keyboard when only the output is
    // redirected: the keys are echoed to its terminal, and the transcript
    // holds the rows they were typed on, as the screen showed them.
    if (typedAtATerminal && KeyboardReachable(input) && TypedInputWithoutTheScreen()) {
      state.keyboardSession = true;
      state.echo.handle = BeginTerminalSession(input);
      SetStandardInputDevice(&keyboard);
    }
  }
  // A keyboard no one can reach gives an empty listing, as /dev/null does
  // for cron, rather than a run that waits for ever.
  if (typedAtATerminal && !KeyboardReachable(input)) SetStandardInputDevice(&unreachableKeyboard);
}

void StartConsoleFor(ConsoleMode mode, FileHandle handle, int rows, std::uint8_t normalAttribute) {
  state.started = true;
  state.mode = mode;
  state.normalAttribute = normalAttribute;
  ResetScreen(state.screen, rows, state.normalAttribute);
  state.view = TerminalView{};
  state.view.rows = state.screen.rows;
  state.view.painter = SequencePainterOn(state.sink);
  state.sink.handle = handle;
  state.sink.error = DosError::None;
  ResetStopWait();
  state.sink.length = 0;
  console = TextFile{};
  console.output = &consoleDevice;
  console.mode = FileMode::Writing;
  console.standardStream = true;
  ResetStopRequests();
  InstallSignalHandlers(mode != ConsoleMode::ModelOnly);
  SetInterruptedWaitHook(RedrawIfRequested);
  state.sink.stopSeen = false;
  state.rowsWritten = 0;
  state.blankRowsHeld = 0;
  state.keyboardSession = false;
  state.echo.error = DosError::None;
  state.echo.length = 0;
  state.echo.stopSeen = false;
  SetKeyEcho(&consoleEcho);
  if (mode == ConsoleMode::Terminal) {
    state.sink.handle = BeginTerminalSession(handle);
    if (const Painter* own = SystemPainter(state.sink.handle)) state.view.painter = *own;
  }
}

void ClearWindow() {
  // The transcript keeps what the window held before it is wiped.
  if (state.mode == ConsoleMode::Transcript) WriteRowsInUse();
  ClearScreen(state.screen);
  // A terminal shows the cleared screen at once, even when the next write is
  // long in coming. A failure stays in the sink: ClearWindow is no checked
  // statement, and the next write statement reports it.
  if (state.mode == ConsoleMode::Terminal) ShowOnTerminal();
}

void SetTextColor(std::uint8_t color) {
  const std::uint8_t foreground =
      color < 16 ? color : static_cast<std::uint8_t>((color & 0x0F) | BlinkBit);
  state.screen.currentAttribute =
      static_cast<std::uint8_t>((state.screen.currentAttribute & BackgroundBits) | foreground);
}

void RestoreNormalAttribute() { state.screen.currentAttribute = state.normalAttribute; }
std::uint8_t NormalAttribute() { return state.normalAttribute; }
std::uint8_t CurrentAttribute() { return state.screen.currentAttribute; }

void MoveCursor(int column, int row) { MoveScreenCursor(state.screen, column, row); }
int CursorRow() { return state.screen.cursorRow; }
int CursorColumn() { return state.screen.cursorColumn; }
int WindowRows() { return state.screen.rows; }
const Screen& ConsoleScreen() { return state.screen; }

void PauseMs(int delayMs) {
  if (delayMs <= 0) return;
  // A deadline: a signal that cuts the sleep short cannot shorten the wait.
  const std::int64_t deadlineUs = MonotonicUs() + std::int64_t{delayMs} * 1000;
  while (!SleepUntilUs(deadlineUs)) {
    RedrawIfRequested();
    // A break waits for the next write statement; an ending signal does not.
    if (endingSignal != 0) {
      SetIoError(DosError::StopPending);
      return;
    }
  }
}

ConsoleClosing CloseConsole(bool actOnBreak) {
  ConsoleClosing closing;
  if (!state.started) return closing;
  state.started = false;
  DosError restoreError = DosError::None;
  // The end of a run that was asked to stop waits for the terminal only so
  // long (the break is taken below, and with it the request).
  if (StopRequested()) state.sink.stopSeen = true;
  if (actOnBreak && breakRequested != 0) {
    breakRequested = 0;
    DiscardTypedKeys();
    PutBytes("^C\r\n");
    closing.breakTaken = true;
  }
  if (state.mode == ConsoleMode::Terminal) {
    ShowOnTerminal();
    // After a write that failed, the terminal may still be in the program's
    // colours in mid-line: the reset and the fresh line are tried all the
    // same, and the first failure stays the one reported.
    const DosError failed = state.sink.error;
    state.sink.error = DosError::None;
    state.sink.length = 0;
    FinishTerminal(state.screen, state.view);
    SinkFlush(state.sink);
    if (failed != DosError::None) state.sink.error = failed;
    restoreError = EndTerminalSession();
  } else if (state.mode == ConsoleMode::Transcript) {
    WriteRowsInUse();
    SinkFlush(state.sink);
    if (state.keyboardSession) restoreError = EndTerminalSession();
    state.keyboardSession = false;
  }
  console.mode = FileMode::Closed;
  const DosError failed = OutputFailure();
  closing.error = failed != DosError::None ? failed : restoreError;
  return closing;
}

}  // namespace quill
