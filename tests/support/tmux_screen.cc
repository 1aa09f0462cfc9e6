/*
 * Runs a shell command in a pane of a private tmux server and reads the screen back as cells with
 * colours. The pane's shell leaves the exit code and the terminal settings as files in a state
 * directory, and the waiting methods poll these files, tmux or /proc until a deadline. Requests to
 * tmux are commands run through popen, whose text output is the answer. A capture first lets tmux
 * read what the program wrote, then turns tmux's escape sequences into cells.
 */
#include "tests/support/tmux_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "runtime/cp437.h"
#include "tests/support/process_state.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {

namespace {

// The command's exit status is dropped and a failed popen gives an empty text, so callers must
// judge by the output alone.
std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t count = 0;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

// Reading stops at the first character that is no digit, so "0\n" is 0; a text that starts with no
// number, such as an error message, also gives 0.
int ToInt(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

void AppendUtf8(std::string& out, char32_t c) {
  char bytes[MaxUtf8Length];
  out.append(bytes, static_cast<std::size_t>(EncodeUtf8(c, bytes)));
}

void ApplySgr(const std::vector<int>& params, TerminalCell& pen) {
  if (params.empty()) {
    pen = TerminalCell{};
    return;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      pen = TerminalCell{};
    } else if (p == 5) {
      pen.blink = true;
    } else if (p == 25) {
      pen.blink = false;
    } else if (p >= 30 && p <= 37) {
      pen.foreground = p - 30;
    } else if (p == 39) {
      pen.foreground = -1;
    } else if (p >= 40 && p <= 47) {
      pen.background = p - 40;
    } else if (p == 49) {
      pen.background = -1;
    } else if (p >= 90 && p <= 97) {
      // The bright colours follow the basic ones as 8 to 15: 91 gives 9.
      pen.foreground = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen.background = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
      (p == 38 ? pen.foreground : pen.background) = params[i + 2];
      // Steps over the 5 and the colour number, which would otherwise be read as parameters of
      // their own: in 38;5;208 the 5 would turn blinking on.
      i += 2;
    }
  }
}

}  // namespace

std::string TerminalCapture::RowText(int row) const {
  std::string text;
  for (const TerminalCell& cell : rows[row - 1]) AppendUtf8(text, cell.glyph);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TerminalCapture ParseCapture(const std::string& captured, int columns) {
  TerminalCapture capture;
  std::vector<TerminalCell> row;
  // The pen is kept across line breaks, because a colour set in one row stays in force in the next
  // until another sequence changes it.
  TerminalCell pen;
  for (size_t i = 0; i < captured.size();) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\n') {
      // Pads a short row with default cells, so that At can reach every column up to the width; a
      // longer row is cut.
      row.resize(static_cast<size_t>(columns));
      capture.rows.push_back(row);
      row.clear();
      ++i;
      continue;
    }
    if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t end = i + 2;
      while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E)) ++end;
      if (end < captured.size() && captured[end] == 'm') {
        std::vector<int> params;
        // -1 means no digit since the last separator, which tells an empty parameter from none:
        // "1;" gives 1 and 0, while a bare ESC[m leaves the list empty.
        int value = -1;
        for (size_t k = i + 2; k < end; ++k) {
          if (captured[k] == ';' || captured[k] == ':') {
            params.push_back(value < 0 ? 0 : value);
            value = -1;
          } else if (captured[k] >= '0' && captured[k] <= '9') {
            value = (value < 0 ? 0 : value * 10) + (captured[k] - '0');
          }
        }
        if (value >= 0 || !params.empty()) params.push_back(value < 0 ? 0 : value);
        ApplySgr(params, pen);
      }
      // For an unfinished sequence end is the text's size, so this ends the loop.
      i = end + 1;
      continue;
    }
    char32_t glyph = c;
    int extra = 0;
    if (c >= 0xF0) {
      glyph = c & 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      glyph = c & 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      glyph = c & 0x1F;
      extra = 1;
    }
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < captured.size(); ++k) {
      glyph =
          (glyph << 6) | (static_cast<unsigned char>(captured[i + static_cast<size_t>(k)]) & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    TerminalCell cell = pen;
    cell.glyph = glyph;
    row.push_back(cell);
  }
  if (!row.empty()) {
    row.resize(static_cast<size_t>(columns));
    capture.rows.push_back(row);
  }
  return capture;
}

TmuxSession::TmuxSession(const std::string& directory, const std::string& shellCommand, int columns,
                         int rows) {
  char state[] = "/tmp/quill-tmux-XXXXXX";
  if (mkdtemp(state) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  stateDir_ = state;
  socket_ = stateDir_ + "/socket";
  // The exit code is written under a temporary name and renamed last, after the settings are
  // saved, so WaitForExit sees no half-written file and SettingsAfter is complete once the code is
  // there. The final sleep keeps the pane, and with it the screen, after the command has ended.
  const std::string quotedState = ShellQuote(stateDir_);
  // The shell outlives a break key meant for the program: a trap with a
  // command is reset to the default in the commands it starts.
  const std::string inner = PausesSetting() + "trap : INT; cd " + ShellQuote(directory) +
                            " || exit 99; PROGRAM=" + ShellQuote(ProgramPath()) + "; stty -g > " +
                            quotedState + "/before; " + shellCommand + "; echo $? > " +
                            quotedState + "/exit.tmp; stty -g > " + quotedState + "/after; mv " +
                            quotedState + "/exit.tmp " + quotedState + "/exit; exec sleep 3600";
  // Each ShellQuote here is undone by one shell: the outer by popen's, the inner by the one tmux
  // starts. With exec, /bin/sh takes the place of tmux's shell, so pane_pid is the program's
  // parent, as ProgramPid needs. The empty configuration keeps a user's own tmux settings out.
  Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " " + ShellQuote("exec /bin/sh -c " + ShellQuote(inner)));
}

TmuxSession::~TmuxSession() {
  // The pane's shell leads a session of its own: whatever of it is left (a
  // program that hangs or spins, a job of its own group) ends with it.
  EndSession(ToInt(Tmux("display-message -p '#{pane_pid}'")));
  // Has to come after the pane's pid was asked for, and before the directory that holds the socket
  // is removed.
  Tmux("kill-server");
  std::error_code ignored;
  std::filesystem::remove_all(stateDir_, ignored);
}

std::string TmuxSession::Tmux(const std::string& arguments) {
  return CommandOutput("LC_ALL=C.UTF-8 tmux -u -S " + ShellQuote(socket_) + " " + arguments +
                       " 2>&1");
}

// Until tmux has read every byte written to the pane's terminal (the
// terminal's output queue is empty): it takes in what it reads at once, so
// the next capture shows the last bytes the program wrote. Where the queue
// cannot be looked at, a moment that tmux has always been given.
void TmuxSession::WaitUntilTmuxReadEverything(std::chrono::steady_clock::time_point deadline) {
  std::string tty = Tmux("display-message -p '#{pane_tty}'");
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  const int terminal = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  int queued = 0;
  if (terminal < 0 || ioctl(terminal, TIOCOUTQ, &queued) != 0) {
    if (terminal >= 0) close(terminal);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return;
  }
  // The wait also ends at the deadline or when the ioctl fails, possibly with bytes still queued.
  while (queued > 0 && std::chrono::steady_clock::now() < deadline &&
         ioctl(terminal, TIOCOUTQ, &queued) == 0 && queued > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(terminal);
}

int TmuxSession::WaitForExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string code = ReadWholeFile(stateDir_ + "/exit");
    if (code != "<missing>") {
      WaitUntilTmuxReadEverything(deadline);
      return ToInt(code);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool TmuxSession::WaitForText(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Tmux("capture-pane -p").find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The keys go into the command unquoted, so "a Enter" sends two keys, and the caller must quote
// what the shell would change.
void TmuxSession::SendKeys(const std::string& keys) { Tmux("send-keys " + keys); }

void TmuxSession::PipeOutputTo(const std::string& path) {
  // With -o tmux closes a pipe that is already open instead of starting another, so a second call
  // ends the copying.
  Tmux("pipe-pane -o " + ShellQuote("cat >> " + ShellQuote(path)));
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

TerminalCapture TmuxSession::Capture() {
  // What the program wrote so far is what the capture shows.
  WaitUntilTmuxReadEverything(std::chrono::steady_clock::now() + std::chrono::seconds(2));
  // -e keeps the colours and -N the trailing blanks, whose colours would otherwise be lost.
  TerminalCapture capture = ParseCapture(Tmux("capture-pane -p -e -N"),
                                         std::stoi(Tmux("display-message -p '#{pane_width}'")));
  const std::string cursor = Tmux("display-message -p '#{cursor_x} #{cursor_y}'");
  char* end = nullptr;
  const long x = std::strtol(cursor.c_str(), &end, 10);
  const long y = std::strtol(end, &end, 10);
  // end has moved only if a number was read; otherwise the cursor stays at 0, 0, which is no real
  // position. tmux counts from 0, so "0 24" becomes column 1, row 25.
  if (end != cursor.c_str()) {
    capture.cursorColumn = static_cast<int>(x) + 1;
    capture.cursorRow = static_cast<int>(y) + 1;
  }
  return capture;
}

std::string TmuxSession::SettingsBefore() const { return ReadWholeFile(stateDir_ + "/before"); }
std::string TmuxSession::SettingsAfter() const { return ReadWholeFile(stateDir_ + "/after"); }

int TmuxSession::ProgramPid(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const int shell = ToInt(Tmux("display-message -p '#{pane_pid}'"));
    // -f matches the whole command line, and so would match the shell that popen starts for this
    // very command; -P leaves only children of the pane's shell.
    const std::string pid =
        CommandOutput("pgrep -P " + std::to_string(shell) + " -f quillaborontesvarnique");
    if (!pid.empty()) return ToInt(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace quill::testing

namespace quill::testing {

void TmuxSession::WriteToTerminal(const std::string& bytes) {
  std::string tty = Tmux("display-message -p '#{pane_tty}'");
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  WriteFileBytes(tty, bytes);
}

bool TmuxSession::WaitUntilProgramWaits(int timeoutMs) {
  // Finding the program and waiting for it to sleep have timeoutMs each, so the call may take
  // twice that.
  const int pid = ProgramPid(timeoutMs);
  if (pid <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int sleepingPolls = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // Asleep (state S) in the kernel, not in the animation's pause. Where the
    // kernel hides wait channels ("0"), asleep for 300 ms on end will do.
    const std::string stat = ReadWholeFile(proc + "/stat");
    // The name in parentheses may itself hold spaces or ')', so the state is looked for after the
    // last one: in "12 (a b) S" it is two characters on.
    const size_t close = stat.rfind(')');
    const bool asleep =
        close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
    const std::string wchan = ReadWholeFile(proc + "/wchan");
    // 30 polls, 10 ms apart, make up the 300 ms; a single poll that finds the program awake starts
    // the count again.
    sleepingPolls = asleep ? sleepingPolls + 1 : 0;
    if (asleep && wchan.find("nanosleep") == std::string::npos &&
        ((wchan != "0" && wchan != "<missing>") || sleepingPolls >= 30)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace quill::testing
