// A FIFO listing's wait for its writer, on a real FIFO: what a request that
// cuts the wait short leaves for the open that is repeated.
#include "runtime/posix/fifo_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "runtime/files.h"
#include "runtime/posix/blocking_call.h"
#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "tests/support/temp_dir.h"

namespace quill {
namespace {

// The open of a FIFO waits for a writer; a redraw request (a new size, a
// return from a stop) cuts the wait short, and the open is made again. A
// writer that came, wrote and went in between finds the FIFO still open
// for reading (its open does not fail for want of a reader), and its bytes
// are read by the repeated open. (In a process of its own: the program's
// signal handlers are installed.)
TEST(FifoWriter, AWaitCutShortKeepsTheFifoSoAWriterThatCameMeanwhileLosesNoByte) {
  testing::TempDir board;
  const std::string fifo = board / "wait.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        std::thread request([] {
          sigset_t all;
          sigfillset(&all);
          pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the timer's signal is the main thread's
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          terminalRedrawRequested = 1;
          CutBlockingCallShort();
        });
        OpenedFile waiting;
        const FileOutcome cut = OpenFileForReading(fifo.c_str(), waiting);
        request.join();
        if (cut.status != FileStatus::Interrupted) std::_Exit(10);
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::_Exit(11);  // no reader: the FIFO was closed
        if (write(writer, "fed", 3) != 3) std::_Exit(12);
        close(writer);
        terminalRedrawRequested = 0;
        OpenedFile opened;
        if (OpenFileForReading(fifo.c_str(), opened).status != FileStatus::Done) std::_Exit(13);
        char bytes[8] = {};
        const FileOutcome read = ReadFileBytes(opened.handle, bytes, sizeof bytes);
        if (read.count != 3 || std::memcmp(bytes, "fed", 3) != 0) std::_Exit(14);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quill
