#include "runtime/output_sink.h"

#include <cstring>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"

namespace quill {

int stopWaitLeftMs = StopWaitMs;

void SinkAppend(OutputSink& sink, const char* text, std::size_t length) {
  while (length > 0) {
    if (sink.error != DosError::None) return;
    if (sink.length == sizeof sink.bytes) SinkFlush(sink);
    std::size_t room = sizeof sink.bytes - sink.length;
    std::size_t count = length < room ? length : room;
    std::memcpy(sink.bytes + sink.length, text, count);
    sink.length += count;
    text += count;
    length -= count;
  }
}

void SinkFlush(OutputSink& sink) {
  std::size_t done = 0;
  while (done < sink.length && sink.error == DosError::None) {
    // After a stop request the program is on its way out: each write waits
    // first until the terminal takes bytes (the break key restarts output
    // that Ctrl-S stopped), but only for a bounded time in all, so that a
    // terminal that takes nothing never keeps the program from its end.
    if (StopRequested()) sink.stopSeen = true;
    if (sink.stopSeen && !WaitUntilTerminalTakes(sink.handle, stopWaitLeftMs)) {
      sink.error = DosError::HardwareFailure;
      break;
    }
    int noLimit = -1;
    const FileOutcome outcome =
        WriteTerminalBytes(sink.handle, sink.bytes + done, sink.length - done,
                           sink.stopSeen ? stopWaitLeftMs : noLimit);
    if (outcome.status == FileStatus::Done && outcome.count == 0) {
      // Nothing taken and no error: a device that takes nothing is as good
      // as failed, and waiting on it would never end.
      sink.error = DosError::DeviceWriteFault;
    } else if (outcome.status == FileStatus::Done) {
      done += outcome.count;
    } else if (outcome.status == FileStatus::Failed) {
      sink.error = outcome.error;
    } else if (outcome.status == FileStatus::NotReady && !sink.stopSeen) {
      // A terminal stopped by Ctrl-S, written through a non-blocking
      // descriptor: waited for as a blocking write would wait, until a stop
      // request turns the wait into the bounded one above.
      int noLimit = -1;
      WaitUntilTerminalTakes(sink.handle, noLimit);
    }
    // Interrupted: tried again (after a stop request, bounded as above).
  }
  sink.length = 0;
}

}  // namespace quill
