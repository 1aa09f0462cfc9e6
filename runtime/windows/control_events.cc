// The console's control events on Windows, its signals: the break keys are
// a break request, closing the console and shutting down end the run as an
// ending signal does; the main thread is woken from a pause or a read that
// waits, so that it comes to its next safe point at once.
#include "runtime/windows/control_events.h"

#include <csignal>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"

namespace quill {

HANDLE wakeEvent = nullptr;

namespace {

// How a process that a console event ended reports it (STATUS_CONTROL_C_EXIT).
constexpr UINT ControlEventExitCode = 0xC000013A;

// Set before the control handler is installed; read by it on its own thread.
HANDLE mainThread = nullptr;  // whose waiting read the handler cancels

void WakeMainThread() {
  if (wakeEvent != nullptr) SetEvent(wakeEvent);
  if (mainThread != nullptr) CancelSynchronousIo(mainThread);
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

void InstallSignalHandlers() {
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

// The console's events are no signals: the process ends as Windows ends a
// process that a console event ended.
void DieOfSignal(int) { ::ExitProcess(ControlEventExitCode); }

}  // namespace quill
