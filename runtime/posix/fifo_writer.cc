#include "runtime/posix/fifo_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/posix/blocking_call.h"
#include "runtime/posix/descriptor_wait.h"
#include "runtime/posix/errno_table.h"
#include "runtime/stop_request.h"

namespace quill {

namespace {

FileOutcome Interrupted() { return {FileStatus::Interrupted, DosError::None, 0}; }
FileOutcome Failed(DosError error) { return {FileStatus::Failed, error, 0}; }

// A FIFO whose wait for a writer a request cut short: kept open for the
// open that is repeated, since closing it would lose a writer that came
// meanwhile, and the bytes it left.
struct WaitingFifo {
  int descriptor = -1;
  char path[MaxFileNameLength + 1] = {};
};
WaitingFifo waitingFifo;

// How long each look for a FIFO's writer blocks before the FIFO's bytes are
// looked at again (a writer that came, wrote and went meanwhile).
constexpr int WriterLookMs = 100;

// Waits until the FIFO open on `descriptor` has a writer, or bytes, or its
// end: a writer that opened and has written nothing yet still ends the
// wait, so that the listing's Adding line names a generator that stalls.
// A second, blocking open of the same FIFO (through /proc) returns once a
// writer is there; it is cut short by a request and after WriterLookMs, when
// the bytes a writer left behind are looked for. Where the FIFO cannot be
// opened again, the first byte or the end tells.
FileOutcome WaitForWriter(int descriptor) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
  for (;;) {
    int failedErrno = 0;
    switch (WaitForDescriptor(descriptor, POLLIN, 0, WakeFor::StopOrRedraw, failedErrno)) {
      case DescriptorWait::Ready:
        return {};
      case DescriptorWait::Interrupted:
        return Interrupted();
      case DescriptorWait::Failed:
        return Failed(DosErrorFromErrno(failedErrno, IoDirection::Read));
      case DescriptorWait::TimedOut:
        break;
    }
    const BlockingCall call = BeginBlockingCall(WriterLookMs);
    if (call.limitFailed) {
      // The timer that ends the blocking open could not be set: a writer
      // that came and went before it would leave it waiting for ever. The
      // first byte or the end tells instead. (Where the system has no such
      // timer at all, the open blocks as the system makes it.)
      EndBlockingCall(call);
      return WaitUntilReadable(descriptor);
    }
    const int again = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    const int openErrno = errno;
    EndBlockingCall(call);
    if (again >= 0) {
      close(again);
      return {};
    }
    if (openErrno != EINTR) return WaitUntilReadable(descriptor);
    if (StopRequested() || terminalRedrawRequested.load() != 0) return Interrupted();
  }
}

}  // namespace

FileOutcome WaitForFifoWriter(int descriptor, const char* path) {
  const FileOutcome waited = WaitForWriter(descriptor);
  if (waited.status == FileStatus::Interrupted) {
    waitingFifo.descriptor = descriptor;
    std::snprintf(waitingFifo.path, sizeof waitingFifo.path, "%s", path);
  } else if (waited.status != FileStatus::Done) {
    close(descriptor);
  }
  return waited;
}

bool TakeWaitingFifo(const char* path, int& descriptor) {
  if (waitingFifo.descriptor < 0) return false;
  descriptor = waitingFifo.descriptor;
  waitingFifo.descriptor = -1;
  if (std::strcmp(waitingFifo.path, path) == 0) return true;
  close(descriptor);
  descriptor = -1;
  return false;
}

}  // namespace quill
