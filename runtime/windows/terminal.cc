// The terminal seam on Windows: the console's modes, its size and its
// writes. The control events are in control_events.cc, the screen is
// painted through console_painter, the clock is clock.cc's.
#include "runtime/terminal.h"

#include <windows.h>

#include "runtime/painter.h"
#include "runtime/terminal_restore.h"
#include "runtime/text_mode.h"
#include "runtime/windows/console_painter.h"
#include "runtime/windows/control_events.h"
#include "runtime/windows/error_table.h"
#include "runtime/windows/handles.h"
#include "runtime/windows/wide_name.h"

namespace quill {

namespace {

struct Session {
  bool active = false;
  HANDLE output = INVALID_HANDLE_VALUE;  // the console painted on, if any
  HANDLE input = INVALID_HANDLE_VALUE;   // when standard input is the console
  // The keyboard's session while standard output is redirected: the
  // console's own screen, opened for the echo of typed keys.
  HANDLE echo = INVALID_HANDLE_VALUE;
  DWORD savedOutputMode = 0;
  DWORD savedInputMode = 0;
  bool haveOutputMode = false;
  bool haveInputMode = false;
  bool typedInput = false;
};
Session session;

DWORD RunInputMode() { return session.savedInputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT); }

// Keys one at a time, unechoed; Ctrl-C still reaches the control handler.
// Cursor keys as key events, not as escape sequences, whatever a parent left
// set (ENABLE_VIRTUAL_TERMINAL_INPUT): the console gives them no character,
// and the line input passes them over.
DWORD TypedInputMode() {
  return (RunInputMode() & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
         ENABLE_PROCESSED_INPUT;
}

void ApplyInputMode() {
  if (!session.haveInputMode) return;
  SetConsoleMode(session.input, session.typedInput ? TypedInputMode() : RunInputMode());
}

// A fault in the program still leaves the console as it found it.
LONG WINAPI OnFault(EXCEPTION_POINTERS*) {
  if (session.active) {
    const FreshLinePlace restore = CurrentRestorePlace();
    if (restore.row > 0 && DrawsOn(session.output)) {
      consolePainter.FreshLine(restore.row, restore.scroll);
      consolePainter.Show(restore.row, 1);
    }
    EndConsoleDrawing();
    if (session.haveInputMode) SetConsoleMode(session.input, session.savedInputMode);
    if (session.haveOutputMode) SetConsoleMode(session.output, session.savedOutputMode);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// The echo's bytes (UTF-8) as characters on the console's screen: no code
// page between them and the console. At most a few thousand bytes at a
// time, never parts of one character; the count written is the bytes taken.
FileOutcome WriteEcho(HANDLE screen, const char* bytes, std::size_t count) {
  constexpr std::size_t MaxEchoBytes = 4096;
  std::size_t taken = count < MaxEchoBytes ? count : MaxEchoBytes;
  while (taken < count && taken > 0 && (static_cast<unsigned char>(bytes[taken]) & 0xC0) == 0x80) {
    --taken;
  }
  wchar_t characters[MaxEchoBytes];
  const int length = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(taken), characters,
                                         static_cast<int>(MaxEchoBytes));
  DWORD written = 0;
  if (taken > 0 && (length <= 0 || !WriteConsoleW(screen, characters, static_cast<DWORD>(length),
                                                  &written, nullptr))) {
    return FailedCall(GetLastError(), IoDirection::Write);
  }
  return {FileStatus::Done, DosError::None, static_cast<std::uint32_t>(taken)};
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool IsTerminal(FileHandle handle) { return IsConsoleHandle(ToHandle(handle)); }

// No signal tells of a new window size: the window is looked at before each
// drawing.
bool TerminalSizeChanged(FileHandle handle) {
  return DrawsOn(ToHandle(handle)) && FollowConsoleWindow();
}

// While painting, the painter follows the window; before, it is read.
void MeasureTerminal(FileHandle handle, int& columns, int& rows) {
  if (DrawsOn(ToHandle(handle))) {
    PaintedWindowSize(columns, rows);
    return;
  }
  ConsoleWindow window;
  window.columns = ScreenColumns;
  window.rows = DefaultScreenRows;
  ReadConsoleWindow(ToHandle(handle), window);
  columns = window.columns;
  rows = window.rows;
}

std::uint8_t TerminalNormalAttribute(FileHandle handle) {
  ConsoleWindow window;
  if (!ReadConsoleWindow(ToHandle(handle), window)) return LightGreyOnBlack;
  return DosAttributeOf(window.attributes);
}

// A pipe or a file: the transcript's bytes as they are; the console's own
// screen, the echo of the keys. (The screen on a console is painted, not
// written.)
FileOutcome WriteTerminalBytes(FileHandle handle, const char* bytes, std::size_t count, int&) {
  if (session.echo != INVALID_HANDLE_VALUE && ToHandle(handle) == session.echo) {
    return WriteEcho(session.echo, bytes, count);
  }
  const auto chunk = static_cast<std::uint32_t>(count < 65536 ? count : 65536);
  return WriteFileBytes(handle, bytes, chunk);
}

// A console takes what it is given at once (a stop of its output holds
// only the console's own drawing), and nothing tells when a pipe that takes
// nothing will take bytes again: the write is made, as it always was.
bool WaitUntilTerminalTakes(FileHandle, int&) { return true; }

// The console gives no escape sequences for cursor and function keys (they
// give no characters at all): an Escape key is always one of its own.
FileStatus TerminalKeyWaiting(FileHandle, int) { return FileStatus::NotReady; }

// The console's writes never block as a stopped terminal's do. A session
// on standard input's console (standard output redirected) is the
// keyboard's alone: the keys are echoed on the console's own screen.
FileHandle BeginTerminalSession(FileHandle handle) {
  session = Session{};
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const bool keyboardOnly = ToHandle(handle) == input;
  if (!keyboardOnly) {
    session.output = ToHandle(handle);
    session.haveOutputMode = GetConsoleMode(session.output, &session.savedOutputMode) != 0;
  }
  session.haveInputMode = GetConsoleMode(input, &session.savedInputMode) != 0;
  if (session.haveInputMode) session.input = input;
  ClearRestorePlace();
  session.active = true;
  // A console input that may be read but not set (cmd's "< CON" opens it
  // for reading only) keeps its own mode: the run goes on in it, and the
  // end has nothing to give back.
  if (session.haveInputMode && !SetConsoleMode(session.input, RunInputMode())) {
    session.haveInputMode = false;
    session.input = INVALID_HANDLE_VALUE;
  }
  SetUnhandledExceptionFilter(OnFault);
  if (keyboardOnly) {
    session.echo =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return session.echo != INVALID_HANDLE_VALUE ? FromHandle(session.echo) : NoFileHandle;
  }
  BeginConsoleDrawing(session.output);
  return handle;
}

DosError EndTerminalSession() {
  if (!session.active) return DosError::None;
  session.active = false;
  session.typedInput = false;
  DWORD error = EndConsoleDrawing();
  if (session.haveInputMode && !SetConsoleMode(session.input, session.savedInputMode) &&
      error == 0) {
    error = GetLastError();
  }
  if (session.haveOutputMode && !SetConsoleMode(session.output, session.savedOutputMode) &&
      error == 0) {
    error = GetLastError();
  }
  if (session.echo != INVALID_HANDLE_VALUE) CloseHandle(session.echo);
  session.echo = INVALID_HANDLE_VALUE;
  SetUnhandledExceptionFilter(nullptr);
  return error == 0 ? DosError::None : DosErrorFromWindows(error, IoDirection::Write);
}

void BeginTypedInput() {
  if (!session.active) return;
  session.typedInput = true;
  ApplyInputMode();
}

void EndTypedInput() {
  if (!session.active || !session.typedInput) return;
  session.typedInput = false;
  ApplyInputMode();
}

void DiscardTypedKeys() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsoleHandle(input)) FlushConsoleInputBuffer(input);
}

}  // namespace quill
