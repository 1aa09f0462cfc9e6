// Requests from outside: the break key and the signals that end a process,
// and the terminal's request to be drawn again. Signal handlers only record
// them; the program acts on them at its next safe point (a console statement, a block transfer of a
// text file, a wait that a signal cut short).
#pragma once

#include <atomic>

namespace quill {

// The flags are set by a signal handler on POSIX and by the console's
// control handler, which runs on a thread of its own, on Windows: lock-free
// atomics serve both.
static_assert(std::atomic<int>::is_always_lock_free);

/// Set when the break key (SIGINT; Ctrl-C or Ctrl-Break on Windows) was
/// pressed and not yet acted upon.
extern std::atomic<int> breakRequested;

/// The number of a signal that ends the process (SIGTERM, SIGHUP, ...; on
/// Windows the console's close, logoff and shutdown events, as SIGTERM) that
/// arrived and was not yet acted upon; 0 when none did.
extern std::atomic<int> endingSignal;

/// Set when the program's end has begun: a request that arrives meanwhile
/// changes nothing, and the end never starts twice.
extern bool programEnding;

/// No request, and the end not begun: the state a console starts in.
void ResetStopRequests();

/// Set when the terminal may show something else now (back from a stop,
/// SIGCONT; a new size, SIGWINCH; a Windows console's window that changed):
/// the console draws it again at its next chance.
extern std::atomic<int> terminalRedrawRequested;

/// True when either request waits to be acted upon.
inline bool StopRequested() { return (breakRequested.load() | endingSignal.load()) != 0; }

}  // namespace quill
