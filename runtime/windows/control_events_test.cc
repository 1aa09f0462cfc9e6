// The console's control handler's decisions, called as Windows calls it (on
// a thread of its own). Wine gives no console program a logoff or shutdown
// event, so the handler is called here directly.
#include "runtime/windows/control_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "tests/windows/import_patch.h"

namespace quill {
namespace {

struct ControlEventCase {
  const char* name;
  DWORD event;
  BOOL handled;
  bool breaks;
};

class ControlEvents : public ::testing::TestWithParam<ControlEventCase> {};

// Each event as the handler answers it while a run writes the list. Closing
// the console and shutting down are left out: the handler holds Windows'
// thread until the run has ended, so they are given to a whole run
// (tests/windows/control_event_run.cc) and the list that run leaves is
// checked.
TEST_P(ControlEvents, AreBreaksOrNothing) {
  ResetStopRequests();
  InstallSignalHandlers();
  BOOL handled = FALSE;
  std::thread windowsThread([&handled] { handled = OnControlEvent(GetParam().event); });
  windowsThread.join();
  EXPECT_EQ(handled, GetParam().handled);
  EXPECT_EQ(breakRequested != 0, GetParam().breaks);
  EXPECT_EQ(endingSignal, 0) << "no event here ends the run";
  ResetStopRequests();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ControlEvents,
    ::testing::Values(ControlEventCase{"CtrlC", CTRL_C_EVENT, TRUE, true},
                      ControlEventCase{"CtrlBreak", CTRL_BREAK_EVENT, TRUE, true},
                      // Another user's logoff reaches a run under a service
                      // account: not handled (TRUE would have Windows end
                      // the process), so that the service's default handler
                      // lets it go on.
                      ControlEventCase{"Logoff", CTRL_LOGOFF_EVENT, FALSE, false},
                      ControlEventCase{"Unknown", 0x7F, FALSE, false}),
    [](const ::testing::TestParamInfo<ControlEventCase>& info) { return info.param.name; });

// The break cancels the call the main thread waits in (a read of a pipe,
// an open on a share), and records the request first: a call that comes
// back cancelled is then always seen with its request (error_table).
std::atomic<DWORD> cancelledThread{0};
std::atomic<int> requestAtTheCancel{0};
BOOL WINAPI RecordedCancel(HANDLE thread) {
  cancelledThread = GetThreadId(thread);
  requestAtTheCancel = breakRequested.load() | endingSignal.load();
  return TRUE;
}

TEST(ControlHandler, ABreakCancelsTheMainThreadsCallOnceTheRequestIsRecorded) {
  ResetStopRequests();
  InstallSignalHandlers();
  const testing::ImportPatch cancel("CancelSynchronousIo", reinterpret_cast<void*>(RecordedCancel));
  ASSERT_TRUE(cancel.patched());
  cancelledThread = 0;
  requestAtTheCancel = 0;
  std::thread windowsThread([] { OnControlEvent(CTRL_C_EVENT); });
  windowsThread.join();
  EXPECT_EQ(cancelledThread, GetCurrentThreadId()) << "the main thread's call is cancelled";
  EXPECT_NE(requestAtTheCancel, 0) << "cancelled before the request was recorded";
  ResetStopRequests();
  if (wakeEvent != nullptr) ResetEvent(wakeEvent);
}

}  // namespace
}  // namespace quill
