// The terminal seam on Windows: the console's modes, its control events and
// a monotonic clock. The screen is painted through console_painter.
#include "runtime/terminal.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "runtime/cp437.h"
#include "runtime/made_at_start.h"
#include "runtime/stop_request.h"
#include "runtime/system_painter.h"
#include "runtime/terminal_restore.h"
#include "runtime/text_mode.h"
#include "runtime/windows/clock.h"
#include "runtime/windows/console_painter.h"
#include "runtime/windows/control_events.h"
#include "runtime/windows/error_table.h"
#include "runtime/windows/handles.h"
#include "runtime/windows/wide_name.h"

namespace quill {

HANDLE wakeEvent = nullptr;

namespace {

// How a process that a console event ended reports it (STATUS_CONTROL_C_EXIT).
constexpr UINT ControlEventExitCode = 0xC000013A;

// Set before the control handler is installed; read by it on its own thread.
HANDLE mainThread = nullptr;  // whose waiting read the handler cancels
std::atomic<bool> endingEventsToo = false;

struct Session {
  bool active = false;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;  // when standard input is the console
  DWORD savedOutputMode = 0;
  DWORD savedInputMode = 0;
  bool haveInputMode = false;
  bool typedInput = false;
};
Session session;

// Where a fault's last painting keeps its failure (nobody reads it).
OutputSink faultSink = MadeAtStart<OutputSink>();

// Wakes the main thread out of a pause or a read that waits, so that it
// comes to its next safe point at once.
void WakeMainThread() {
  if (wakeEvent != nullptr) SetEvent(wakeEvent);
  if (mainThread != nullptr) CancelSynchronousIo(mainThread);
}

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
    const RestoreText restore = CurrentRestoreSequence();
    if (restore.row > 0 && DrawsOn(session.output)) {
      consolePainter.freshLine(faultSink, restore.row, restore.scroll);
      consolePainter.show(faultSink);
    }
    EndConsoleDrawing();
    if (session.haveInputMode) SetConsoleMode(session.input, session.savedInputMode);
    SetConsoleMode(session.output, session.savedOutputMode);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      breakRequested = 1;
      WakeMainThread();
      return TRUE;
    case CTRL_LOGOFF_EVENT:
      // Not handled: a handler that returns TRUE for it has the system end
      // the process. Only a service's processes get it (interactive ones end
      // with their session), when any user logs off, and a service's default
      // handler does not end the process for it: the run goes on.
      return FALSE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (!endingEventsToo) return FALSE;
      endingSignal = SIGTERM;
      WakeMainThread();
      // Returning would end the process at once; the main thread ends it
      // once the list and the console are put right (Windows allows some
      // seconds for that).
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsTerminal(FileHandle handle) { return IsConsoleHandle(ToHandle(handle)); }

// No signal tells of a new window size: the window is looked at before each
// drawing.
bool TerminalSizeChanged(FileHandle handle) {
  return DrawsOn(ToHandle(handle)) && FollowConsoleWindow();
}

void MeasureTerminal(FileHandle handle, int& columns, int& rows) {
  columns = ScreenColumns;
  rows = DefaultScreenRows;
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (GetConsoleScreenBufferInfo(ToHandle(handle), &information)) {
    columns = information.srWindow.Right - information.srWindow.Left + 1;
    rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  }
}

std::uint8_t TerminalNormalAttribute(FileHandle handle) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(ToHandle(handle), &information)) return LightGreyOnBlack;
  // Bit 7 is the bright background on Windows, but blink in a DOS attribute:
  // the normal attribute keeps the colours of bits 0 to 6.
  return static_cast<std::uint8_t>(information.wAttributes & 0x7F);
}

const Painter* SystemPainter(FileHandle handle) {
  return DrawsOn(ToHandle(handle)) ? &consolePainter : nullptr;
}

// A pipe or a file: the transcript's bytes as they are. (The screen on a
// console is painted, not written.)
FileOutcome WriteTerminalBytes(FileHandle handle, const char* bytes, std::size_t count, int&) {
  const auto chunk = static_cast<std::uint32_t>(count < 65536 ? count : 65536);
  return WriteFileBytes(handle, bytes, chunk);
}

// A console takes what it is given at once (a stop of its output holds
// only the console's own drawing), and nothing tells when a pipe that takes
// nothing will take bytes again: the write is made, as it always was.
bool WaitUntilTerminalTakes(FileHandle, int&) { return true; }

bool TypedInputWithoutTheScreen() { return false; }

// The console gives no escape sequences for cursor and function keys (they
// give no characters at all): an Escape key is always one of its own.
FileStatus TerminalKeyWaiting(FileHandle, int) { return FileStatus::NotReady; }

std::int64_t MonotonicUs() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return MicrosecondsFromTicks(now.QuadPart, frequency.QuadPart);
}

bool SleepUntilUs(std::int64_t deadlineUs) {
  for (std::int64_t now = MonotonicUs(); now < deadlineUs; now = MonotonicUs()) {
    // Whole milliseconds, rounded up: the wait never ends before the deadline.
    const auto waitMs = static_cast<DWORD>((deadlineUs - now + 999) / 1000);
    if (wakeEvent == nullptr) {
      Sleep(waitMs);
    } else if (WaitForSingleObject(wakeEvent, waitMs) == WAIT_OBJECT_0) {
      return false;
    }
  }
  return true;
}

void InstallSignalHandlers(bool endingSignalsToo) {
  endingEventsToo = endingSignalsToo;
  // A parent that ignored Ctrl-C (`start /b`, some service wrappers) leaves
  // the ignore to its children: the break key is the program's own.
  static_cast<void>(SetConsoleCtrlHandler(nullptr, FALSE));
  if (wakeEvent != nullptr) return;  // installed once for the process
  // Without the event a pause sleeps through a break (SleepUntilUs), and
  // without the thread's handle a waiting read is not cancelled: the break
  // is then acted on at the next write. Without the handler Ctrl-C ends the
  // process as Windows does for any console program; nothing better is left.
  wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    mainThread = nullptr;
  }
  static_cast<void>(SetConsoleCtrlHandler(OnControlEvent, TRUE));
}

// The console's writes never block as a stopped terminal's do.
FileHandle BeginTerminalSession(FileHandle handle) {
  session = Session{};
  session.output = ToHandle(handle);
  GetConsoleMode(session.output, &session.savedOutputMode);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  session.haveInputMode = GetConsoleMode(input, &session.savedInputMode) != 0;
  if (session.haveInputMode) session.input = input;
  ClearRestoreSequence();
  session.active = true;
  ApplyInputMode();
  BeginConsoleDrawing(session.output);
  SetUnhandledExceptionFilter(OnFault);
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
  if (!SetConsoleMode(session.output, session.savedOutputMode) && error == 0) {
    error = GetLastError();
  }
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

// The console's events are no signals: the process ends as Windows ends a
// process that a console event ended.
void DieOfSignal(int) { ::ExitProcess(ControlEventExitCode); }

void DiscardTypedKeys() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsoleHandle(input)) FlushConsoleInputBuffer(input);
}

}  // namespace quill
