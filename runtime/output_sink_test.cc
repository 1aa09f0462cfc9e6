#include "runtime/output_sink.h"

#include <gtest/gtest.h>

#include "tests/support/linux_only.h"
#if QUILL_LINUX_TESTS  // Linux only: pipes that take nothing
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "runtime/stop_request.h"
#include "tests/support/dos_error_printer.h"

namespace quill {
namespace {

// A pipe whose reader is held but never reads, filled to the brim, its
// writer blocking again: a terminal that takes nothing.
struct FullPipe {
  FullPipe() {
    EXPECT_EQ(pipe(ends), 0);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const char block[4096] = {};
    while (write(ends[1], block, sizeof block) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
  }
  ~FullPipe() {
    close(ends[0]);
    close(ends[1]);
  }
  int ends[2] = {-1, -1};
};

// After a stop request the wait for terminals that take nothing is one
// allowance for the run, not one for each: a second terminal that takes
// nothing is given up on at once once the first has spent it.
TEST(OutputSink, TheWaitAfterAStopIsSpentAcrossEverySink) {
  FullPipe screen;
  FullPipe keyboard;
  static OutputSink screenSink;
  static OutputSink keyboardSink;
  screenSink = OutputSink{};
  keyboardSink = OutputSink{};
  screenSink.handle = screen.ends[1];
  keyboardSink.handle = keyboard.ends[1];
  ResetStopWait();
  ResetStopRequests();
  endingSignal = SIGTERM;
  const auto flush = [](OutputSink& sink) {
    SinkAppend(sink, "x", 1);
    const auto start = std::chrono::steady_clock::now();
    SinkFlush(sink);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  };
  EXPECT_GE(flush(screenSink).count(), StopWaitMs - 100) << "the first terminal is waited for";
  EXPECT_EQ(screenSink.error, DosError::HardwareFailure);
  EXPECT_LT(flush(keyboardSink).count(), StopWaitMs / 2) << "the allowance was given anew";
  EXPECT_EQ(keyboardSink.error, DosError::HardwareFailure);
  ResetStopRequests();
  ResetStopWait();
}

}  // namespace
}  // namespace quill
#endif
