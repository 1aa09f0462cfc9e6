// Bytes on their way to the terminal, or to the pipe or file that stands for
// it: gathered in a fixed buffer and written out by the terminal seam, with
// the bounded waits that a run on its way out needs.
#pragma once

#include <cstddef>

#include "runtime/dos_error.h"
#include "runtime/files.h"

namespace quill {

/// How long, in all, the console's writes may wait for a terminal that takes
/// nothing once a stop was requested.
inline constexpr int StopWaitMs = 2000;

/// What is left of StopWaitMs for the run: every sink's writes after a stop
/// request spend it, so the end waits StopWaitMs in all however many
/// terminals it writes to (the screen's and the keyboard's). Given back in
/// full by ResetStopWait, as a run starts.
extern int stopWaitLeftMs;
inline void ResetStopWait() { stopWaitLeftMs = StopWaitMs; }

/// Bytes on their way to a descriptor. The first failed write is kept in
/// `error` and all later output is dropped, so a dead terminal or a closed
/// pipe never blocks the program's end. Once a stop was requested, every
/// write waits first for the terminal to take bytes, out of what is left of
/// stopWaitLeftMs: a terminal that takes nothing is given up on
/// (HardwareFailure).
struct OutputSinkState {
  FileHandle handle = NoFileHandle;
  DosError error = DosError::None;  // the first failed write's
  bool stopSeen = false;            // a stop was requested: the writes wait bounded
  std::size_t length = 0;
};

struct OutputSink : OutputSinkState {
  // Its bytes have no value until they are written: a sink made at start-up
  // costs nothing for them (= default would have OutputSink{} zero them).
  OutputSink() {}  // NOLINT(modernize-use-equals-default)

  char bytes[16384];  // the first `length` of them
};

/// The sink started afresh on `handle`: every field of its state given its
/// initial value at once (nothing buffered, no error), the bytes left.
inline void ResetSink(OutputSink& sink, FileHandle handle) {
  static_cast<OutputSinkState&>(sink) = OutputSinkState{.handle = handle};
}

void SinkAppend(OutputSink& sink, const char* text, std::size_t length);
void SinkFlush(OutputSink& sink);

/// Room for `count` more bytes (at most a row's glyphs) at the sink's end,
/// written out first where the buffer has less: the caller writes them there
/// and ends with SinkCommit. The drawing path's way to the buffer, without a
/// call a byte.
inline char* SinkSpace(OutputSink& sink, std::size_t count) {
  if (sizeof sink.bytes - sink.length < count) SinkFlush(sink);
  return sink.bytes + sink.length;
}
inline void SinkCommit(OutputSink& sink, const char* end) {
  sink.length = static_cast<std::size_t>(end - sink.bytes);
}

}  // namespace quill
