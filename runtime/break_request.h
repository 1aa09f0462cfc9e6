// The break key's request, recorded by the signal handler and acted upon by
// the console and by reads that the break interrupted.
#pragma once

#include <csignal>

namespace quill {

/// Set when the break key (SIGINT) was pressed and not yet acted upon.
extern volatile std::sig_atomic_t breakRequested;

}  // namespace quill
