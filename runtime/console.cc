// The console's life: the choice of how the screen reaches standard output,
// the console text file's device, colours and cursor, and the end.
#include "runtime/console.h"

#include "runtime/console_state.h"
#include "runtime/keyboard.h"
#include "runtime/sequence_painter.h"
#include "runtime/stop_request.h"
#include "runtime/terminal.h"

namespace quill {

TextFile console;

namespace {

ConsoleState& state = consoleState;

// The console text file's device: the bytes of a write statement, then its
// end, when the text is shown and a stop request is left pending for the
// statement's check.
void ConsoleWriteBytes(ByteView bytes) { PutBytes(bytes); }

void ConsoleEndStatement() {
  if (state.mode == ConsoleMode::Terminal) {
    ShowOnTerminal();
  } else {
    SinkFlush(state.sink);
  }
  if (StopRequested()) SetIoError(DosError::StopPending);
  if (const DosError failed = OutputFailure(); failed != DosError::None) {
    state.transcriptFailureRaised =
        state.mode == ConsoleMode::Transcript && pendingIoResult == DosError::None;
    SetIoError(failed);
  }
}

const OutputDevice consoleDevice{ConsoleWriteBytes, ConsoleEndStatement};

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
    if (typedAtATerminal && KeyboardReachable(input)) {
      state.keyboardSession = true;
      state.echo.handle = BeginTerminalSession(input);
      SetStandardInputDevice(&keyboard);
    }
  }
  // A keyboard no one can reach gives an empty listing, as /dev/null does
  // for cron, rather than a run that waits for ever.
  if (typedAtATerminal && !KeyboardReachable(input)) SetStandardInputDevice(&noKeyboard);
}

void StartConsoleFor(ConsoleMode mode, FileHandle handle, int rows, std::uint8_t normalAttribute) {
  // Every part given its initial value whole, by its own reset: a field
  // added to any of them starts as it should without a line here.
  static_cast<ConsoleSettings&>(state) =
      ConsoleSettings{.started = true, .mode = mode, .normalAttribute = normalAttribute};
  ResetScreen(state.screen, rows, normalAttribute);
  ResetTerminalView(state.view);
  state.view.rows = state.screen.rows;
  state.view.painter = SequencePainterOn(state.sink);
  ResetSink(state.sink, handle);
  ResetSink(state.echo, NoFileHandle);
  ResetStopWait();
  console = TextFile{};
  console.output = &consoleDevice;
  console.mode = FileMode::Writing;
  console.standardStream = true;
  ResetStopRequests();
  InstallSignalHandlers();
  SetInterruptedWaitHook(RedrawIfRequested);
  SetKeyEcho(&consoleEcho);
  if (mode == ConsoleMode::Terminal) {
    state.sink.handle = BeginTerminalSession(handle);
    if (const Painter* own = SystemPainter(state.sink.handle)) state.view.painter = *own;
  }
}

bool TakeTranscriptFailure() {
  const bool raised = state.transcriptFailureRaised && pendingIoResult == state.sink.error;
  state.transcriptFailureRaised = false;
  return raised;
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

void MoveCursor(int column, int row) { MoveScreenCursor(state.screen, column, row); }
int CursorRow() { return state.screen.cursorRow; }
int WindowRows() { return state.screen.rows; }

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
  } else {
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
