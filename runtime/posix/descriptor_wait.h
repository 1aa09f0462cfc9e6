// The one way the POSIX seams wait on a descriptor: a pipe, a FIFO or a
// terminal to read from, a terminal to write to.
#pragma once

#include <cstdint>

#include "runtime/files.h"

namespace quill {

enum class DescriptorWait : std::uint8_t {
  Ready,        // the descriptor is ready (or at its end, or in error: the call says)
  TimedOut,     // not ready within the time
  Interrupted,  // a request came (see WaitForDescriptor): act on it first
  Failed,       // the wait itself failed: failedErrno
};

/// What wakes a wait besides the descriptor and its time: nothing more, a
/// stop request (the break, an ending signal), or that and the terminal's
/// redraw request. (A signal still cuts any wait short: Interrupted.)
enum class WakeFor : std::uint8_t { Nothing, Stop, StopOrRedraw };

/// Waits until `descriptor` is ready for `events` (poll's POLLIN or POLLOUT),
/// at most `timeoutMs` (-1: no limit). The requests are looked at with every
/// signal held, and the wait lets signals in only while it blocks (ppoll),
/// so that a request arriving between the look and the wait still wakes it
/// at once.
DescriptorWait WaitForDescriptor(int descriptor, short events, int timeoutMs, WakeFor wake,
                                 int& failedErrno);

/// Waits, for as long as that takes, until a read of `descriptor` can take
/// bytes or its end; Interrupted at once for a stop or a redraw request, and
/// a wait that fails is its DOS error.
FileOutcome WaitUntilReadable(int descriptor);

}  // namespace quill
