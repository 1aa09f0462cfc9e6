// Requests that end the run from outside: the break key and the signals that
// end a process. Signal handlers only record them; the program acts on them
// at its next safe point (a console statement, a block transfer of a text
// file, a wait that a signal cut short).
#pragma once

#include <csignal>

namespace quill {

/// Set when the break key (SIGINT) was pressed and not yet acted upon.
extern volatile std::sig_atomic_t breakRequested;

/// The number of a signal that ends the process (SIGTERM, SIGHUP, ...) that
/// arrived and was not yet acted upon; 0 when none did.
extern volatile std::sig_atomic_t endingSignal;

/// Set when the program's end has begun: a request that arrives meanwhile
/// changes nothing, and the end never starts twice.
extern bool programEnding;

/// True when either request waits to be acted upon.
inline bool StopRequested() { return (breakRequested | endingSignal) != 0; }

}  // namespace quill
