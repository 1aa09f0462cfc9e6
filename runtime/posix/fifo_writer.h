// The wait for a FIFO listing's writer, on POSIX: the open for reading is
// made non-blocking (a blocking open would wait where no request can wake
// it), and the wait for a writer is made apart, here, so that a request
// (the break, an ending signal, a redraw) ends it at once.
#pragma once

#include "runtime/files.h"

namespace quill {

/// Waits until the FIFO open on `descriptor` (named `path`) has a writer,
/// bytes, or its end: a writer that opened and has written nothing yet ends
/// the wait too, so that the listing's Adding line names a generator that
/// stalls. Interrupted by a request: the descriptor is then kept for the
/// open that is repeated (TakeWaitingFifo), since closing it would lose a
/// writer that came meanwhile, and the bytes it left. On a failure the
/// descriptor is closed.
FileOutcome WaitForFifoWriter(int descriptor, const char* path);

/// The descriptor kept for `path` by a wait that a request cut short, in
/// `descriptor`: true. One kept for another name is closed.
bool TakeWaitingFifo(const char* path, int& descriptor);

}  // namespace quill
