// What the Windows terminal seam's two files share: the event that the
// console's control handler sets (terminal.cc), and on which the wait for a
// key waits too (keys.cc).
#pragma once

#include <windows.h>

namespace quill {

/// Set by the control handler (a break, the console's close): cuts a pause
/// or the wait for a key short. nullptr where it could not be made.
extern HANDLE wakeEvent;

/// How long a read of nothing (the console's way of giving Ctrl-C) waits for
/// the handler, which runs on a thread of its own, before it is the end.
inline constexpr DWORD BreakHandlerWaitMs = 200;

}  // namespace quill
