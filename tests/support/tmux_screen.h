// The program in a real terminal emulator: a private tmux server, one window
// of a given size, and its screen read back cell by cell with colours.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quill::testing {

/// A colour as tmux reports it: -1 the terminal's default, 0-15 the basic
/// and bright colours.
struct TerminalCell {
  char32_t glyph = U' ';
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

struct TerminalCapture {
  std::vector<std::vector<TerminalCell>> rows;  // rows[0] is row 1
  int cursorColumn = 0;                         // 1-based
  int cursorRow = 0;

  /// Row `row` (1-based) as UTF-8 text, trailing blanks trimmed.
  std::string RowText(int row) const;
  const TerminalCell& At(int column, int row) const { return rows[row - 1][column - 1]; }
};

class TmuxSession {
 public:
  /// Starts `shellCommand` in `directory` in a window of the given size;
  /// `$PROGRAM` is the built program. The exit code and the terminal's
  /// settings before and after the command are recorded.
  TmuxSession(const std::string& directory, const std::string& shellCommand, int columns = 80,
              int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Waits until the command has ended; its exit code, or -1 after `timeoutMs`.
  int WaitForExit(int timeoutMs = 20000);
  /// Waits until `text` shows on the screen; false after `timeoutMs`.
  bool WaitForText(const std::string& text, int timeoutMs = 20000);
  void SendKeys(const std::string& keys);
  /// Copies everything written to the window's terminal from now on, raw,
  /// to the file `path`.
  void PipeOutputTo(const std::string& path);
  /// Gives the window a new size, as a user dragging its corner would.
  void Resize(int columns, int rows);
  /// The screen now.
  TerminalCapture Capture();
  /// Writes `bytes` straight to the window's terminal, behind the program's back.
  void WriteToTerminal(const std::string& bytes);
  /// `stty -g` before and after the command ran.
  std::string SettingsBefore() const;
  std::string SettingsAfter() const;
  /// The process id of the program, once it runs.
  int ProgramPid(int timeoutMs = 20000);
  /// Waits until the program sleeps in a system call (a read or an open
  /// that waits); false after `timeoutMs`.
  bool WaitUntilProgramWaits(int timeoutMs = 20000);

 private:
  std::string Tmux(const std::string& arguments);
  void WaitUntilTmuxReadEverything(std::chrono::steady_clock::time_point deadline);
  std::string socket_;
  std::string stateDir_;
};

/// Parses `tmux capture-pane -p -e` output into cells.
TerminalCapture ParseCapture(const std::string& captured, int columns);

}  // namespace quill::testing
