// A shell command around the built program on a pseudo-terminal of the
// test's own, which the test reads (or leaves unread) itself: for what a
// terminal emulator hides, a terminal nobody reads, signals sent at exact
// moments.
#pragma once

#include <sys/types.h>

#include <string>

namespace quill::testing {

class PtyProgram {
 public:
  /// Starts `/bin/sh -c shellCommand` in `directory` as the leader of a new
  /// session whose controlling terminal is the pseudo-terminal's slave, on
  /// standard input and output (standard error: /dev/null), 80 by 25, with
  /// the test's pauses (see UseRealPauses) and every signal at its default
  /// and unblocked. `$PROGRAM` is the built program.
  PtyProgram(const std::string& directory, const std::string& shellCommand);
  /// Ends the whole session's process group, if it is still there.
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  int master() const { return master_; }
  /// Closes the master, as a terminal emulator's window closes or a modem
  /// line drops: the slave is hung up (SIGHUP to its session, and reads
  /// that find its end).
  void HangUp();
  const std::string& slaveName() const { return slaveName_; }
  /// The shell's process id, which is also its group's.
  pid_t pid() const { return pid_; }

  /// Reads what the terminal shows for `quietMs` without new bytes (or up
  /// to `timeoutMs` in all); everything read so far is in output().
  void Drain(int quietMs = 200, int timeoutMs = 10000);
  const std::string& output() const { return output_; }

  /// Waits at most `timeoutMs` for the shell to end: its exit status (128 +
  /// the signal's number after a signal), -1 when it did not end in time.
  int WaitForExit(int timeoutMs);

 private:
  int master_ = -1;
  std::string slaveName_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

/// The process id of `pid`'s first child, as the kernel lists them; -1 when
/// it has none (yet).
pid_t FirstChild(pid_t pid);

}  // namespace quill::testing
