#include "runtime/posix/blocking_call.h"

#include "runtime/stop_request.h"

namespace quill {

namespace {

constexpr int TimerTag = 0x5154;  // "QT"
timer_t timer{};
bool timerMade = false;
// Set while a blocking call is under way: a request then starts the timer.
volatile sig_atomic_t callUnderWay = 0;
// The timer was started by a request, not by its call's limit.
volatile sig_atomic_t startedByRequest = 0;

struct itimerspec Setting(long firstNs) {
  struct itimerspec setting {};
  setting.it_value.tv_sec = static_cast<time_t>(firstNs / 1000000000L);
  setting.it_value.tv_nsec = firstNs % 1000000000L;
  setting.it_interval.tv_nsec = 20L * 1000000L;
  return setting;
}

constexpr long SoonNs = 1000000L;

void StartSoon() {
  startedByRequest = 1;
  const struct itimerspec soon = Setting(SoonNs);
  timer_settime(timer, 0, &soon, nullptr);
}

}  // namespace

bool MakeBlockingCallTimer(int signalNumber) {
  if (timerMade) return true;
  struct sigevent event {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signalNumber;
  event.sigev_value.sival_int = TimerTag;
  timerMade = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
  return timerMade;
}

void ForgetBlockingCallTimer() {
  if (!timerMade) return;
  timer_delete(timer);
  timerMade = false;
}

bool IsBlockingCallTimer(const siginfo_t* info) {
  return info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_int == TimerTag;
}

void CutBlockingCallShort() {
  if (callUnderWay != 0 && timerMade) StartSoon();
}

BlockingCall BeginBlockingCall(int limitMs) {
  BlockingCall call;
  call.outerUnderWay = callUnderWay != 0;
  if (!timerMade) {
    call.limitFailed = limitMs >= 0;
    return call;
  }
  // The flag first: a request from here on starts the timer from its
  // handler; one that came before is seen below.
  callUnderWay = 1;
  if (limitMs >= 0) {
    const struct itimerspec setting = Setting((limitMs > 0 ? limitMs : 1) * 1000000L);
    call.timed = timer_settime(timer, 0, &setting, &call.previous) == 0;
    call.limitFailed = !call.timed;
  } else if (StopRequested()) {
    const struct itimerspec soon = Setting(SoonNs);
    call.timed = timer_settime(timer, 0, &soon, &call.previous) == 0;
  }
  return call;
}

void EndBlockingCall(const BlockingCall& call) {
  if (!timerMade) return;
  callUnderWay = call.outerUnderWay ? 1 : 0;
  if (call.timed) {
    // The call this one interrupted: its timer goes on as it stood.
    timer_settime(timer, 0, &call.previous, nullptr);
  } else if (startedByRequest != 0) {
    const struct itimerspec off {};
    timer_settime(timer, 0, &off, nullptr);
  }
  startedByRequest = 0;
  // An interrupted call that a stop came for during this one: cut short too.
  if (call.outerUnderWay && StopRequested()) StartSoon();
}

}  // namespace quill
