// The console's control events (control_events.cc): the handler and the
// event it sets, on which a pause (terminal.cc) and the wait for a key
// (keys.cc) wait too.
#pragma once

#include <windows.h>

namespace quill {

/// Set by the control handler (a break, the console's close): cuts a pause
/// or the wait for a key short. nullptr where it could not be made.
extern HANDLE wakeEvent;

/// The console's control handler, installed by InstallSignalHandlers: the
/// break keys are a break request; closing the console and shutting down
/// end the run, the list written out first; a
/// logoff, which reaches only a service's processes and when any user logs
/// off, is not handled, so that the service's own default handler lets the
/// run go on (a handler that returned TRUE would have the system end it).
BOOL WINAPI OnControlEvent(DWORD event);

/// How long a read of nothing (the console's way of giving Ctrl-C) waits for
/// the handler, which runs on a thread of its own, before it is the end.
inline constexpr DWORD BreakHandlerWaitMs = 200;

}  // namespace quill
