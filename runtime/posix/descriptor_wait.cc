#include "runtime/posix/descriptor_wait.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>

#include "runtime/posix/errno_table.h"
#include "runtime/posix/signal_mask.h"
#include "runtime/stop_request.h"

namespace quill {

namespace {

bool RequestWaiting(WakeFor wake) {
  if (wake == WakeFor::Nothing) return false;
  return StopRequested() || (wake == WakeFor::StopOrRedraw && terminalRedrawRequested.load() != 0);
}

}  // namespace

DescriptorWait WaitForDescriptor(int descriptor, short events, int timeoutMs, WakeFor wake,
                                 int& failedErrno) {
  // Where the signals cannot be held, the look and the wait keep the mask as
  // it is: a request just before the wait is then seen at its end.
  sigset_t previous;
  const bool held = HoldEverySignal(previous);
  DescriptorWait result = DescriptorWait::Interrupted;
  if (!RequestWaiting(wake)) {
    struct pollfd target {};
    target.fd = descriptor;
    target.events = events;
    struct timespec limit {};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    // The signals held until now arrive inside ppoll, and cut it short.
    const int ready =
        ppoll(&target, 1, timeoutMs < 0 ? nullptr : &limit, held ? &previous : nullptr);
    if (ready > 0) {
      result = DescriptorWait::Ready;
    } else if (ready == 0) {
      result = DescriptorWait::TimedOut;
    } else if (errno != EINTR) {
      failedErrno = errno;
      result = DescriptorWait::Failed;
    }
  }
  if (held) GiveSignalsBack(previous);
  return result;
}

FileOutcome WaitUntilReadable(int descriptor) {
  int failedErrno = 0;
  switch (WaitForDescriptor(descriptor, POLLIN, -1, WakeFor::StopOrRedraw, failedErrno)) {
    case DescriptorWait::Ready:
    case DescriptorWait::TimedOut:
      return {};
    case DescriptorWait::Interrupted:
      return {FileStatus::Interrupted, DosError::None, 0};
    case DescriptorWait::Failed:
      break;
  }
  return {FileStatus::Failed, DosErrorFromErrno(failedErrno, IoDirection::Read), 0};
}

}  // namespace quill
