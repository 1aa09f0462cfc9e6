// A listing typed at the keyboard in a real terminal emulator (tmux): DOS
// console input, keys in code page 437.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "runtime/dos_error.h"

#include "tests/support/board_files.h"
#include "tests/support/process_state.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_expect.h"
#include "tests/support/tmux_screen.h"

namespace quill::testing {
namespace {

// A listing read from standard input while it is the terminal: DOS console
// input, with the keys shown on the screen as they are typed.
class TypedListing : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.Write("pcbfile.cfg", "a.lst\r\nA\r\n\r\n");
    board_.Write("a.lst", "x\r\n");
  }
  TempDir board_;
};

struct TypedKeysCase {
  const char* name;
  // tmux key names; "=text" is text typed as it stands, "#hex" raw bytes
  std::vector<std::string> keys;
  std::string typedRow;  // the line below "Adding  to pcbfiles.lst" (80 a row)
  std::string listed;    // what the list holds after the empty area's heading
  int bells = 0;         // the bells the terminal is given: one a refused key
};
const TypedKeysCase typedKeysCases[] = {
    {"Enter then Ctrl-Z", {"=hello", "Enter", "C-z"}, "hello", "hello\r\n"},
    {"backspace and delete erase",
     {"=hellx", "BSpace", "=qq", "C-h", "C-h", "=o", "Enter", "C-z"},
     "hello",
     "hello\r\n"},
    {"Ctrl-D ends the input", {"=bye", "C-d"}, "bye", "bye"},
    {"Ctrl-Z inside a line", {"=ab", "C-z"}, "ab", "ab"},
    {"Ctrl-J ends a line as Enter does", {"=hi", "C-j", "C-z"}, "hi", "hi\r\n"},
    // The terminal's UTF-8 is taken as the DOS keyboard's code page 437:
    // é is 0x82, one character, erased by one Backspace.
    {"keys in code page 437", {"=café", "BSpace", "=é", "Enter", "C-z"}, "café", "caf\x82\r\n"},
    {"a key that code page 437 lacks is refused", {"=a€b", "Enter", "C-z"}, "ab", "ab\r\n", 1},
    // Three UTF-8 bytes for one code page 437 byte: box drawing and Greek.
    {"three-byte keys", {"=\u2550\u03a3", "Enter", "C-z"}, "\u2550\u03a3", "\xcd\xe4\r\n"},
    {"cursor and function keys are dropped whole",
     {"=ab", "Left", "Up", "Home", "F1", "F5", "M-x", "=c", "Enter", "C-z"},
     "abc",
     "abc\r\n"},
    // What the line stores is what its row shows, byte for byte: a key that
    // the screen would not show as one glyph rings the bell and is dropped.
    {"a lone Escape key rings the bell", {"=a", "Escape", "=b", "Enter", "C-z"}, "ab", "ab\r\n", 1},
    {"a control key rings the bell and Backspace erases what is shown",
     {"=ab", "C-g", "BSpace", "=c", "Tab", "=d", "Enter", "C-z"},
     "acd",
     "acd\r\n",
     2},
    // ♪ • ◘ → are 0x0D 0x07 0x08 0x1A in code page 437: glyphs on a DOS
    // screen, but stored they would end a line, ring, erase or end the area.
    {"glyphs whose byte is a control code are refused",
     {"=one\u266atwo\u2022three\u25d8four\u2192five", "Enter", "C-z"},
     "onetwothreefourfive",
     "onetwothreefourfive\r\n",
     4},
    // A terminal's answer to a query (OSC, up to BEL or ST) and a DCS are
    // no keys, dropped whole without a sound; an overlong UTF-8 form is no
    // character, a key refused.
    {"terminal strings and overlong forms are dropped",
     {"#1b 5d 32 3b 74 65 78 74 07", "#1b 50 71 1b 5c", "#e0 83 a9", "=ok", "Enter", "C-z"},
     "ok",
     "ok\r\n",
     1},
    // Ctrl-V is a key of the line, not the terminal's quote:
    // refused, and the key after it is typed as any other.
    {"Ctrl-V is a key, not the terminal's quote",
     {"=a", "C-v", "=b", "Enter", "C-z"},
     "ab",
     "ab\r\n",
     1},
    // The house glyph is byte 0x7F, which stored would be DEL.
    {"the house glyph is refused", {"=a\u2302b", "Enter", "C-z"}, "ab", "ab\r\n", 1},
    // A terminal string never ended takes no line end with it: Enter and
    // Ctrl-Z still end the listing.
    {"a terminal string never ended", {"=ok", "#1b 5d 32 3b 74", "Enter", "C-z"}, "ok", "ok\r\n"},
    // Keys right behind an Escape are never taken into a sequence.
    // A line holds 126 characters, as DOS's 127 bytes with the CR: what
    // comes beyond is refused, each key with the bell.
    {"a full line takes only its editing keys",
     {"=" + std::string(125, 'f'), "=ghi", "BSpace", "=j", "Enter", "C-z"},
     std::string(125, 'f') + "j",
     std::string(125, 'f') + "j\r\n",
     2},
    // (The Escape is a lone one: refused with the bell.)
    {"Escape then Enter at once", {"=a", "Escape Enter", "C-z"}, "a", "a\r\n", 1},
    {"Escape then Ctrl-D at once", {"=a", "Escape C-d"}, "a", "a", 1},
};

void PrintTo(const TypedKeysCase& c, std::ostream* out) { *out << c.name; }

// The bells in what the program wrote to its terminal: BEL bytes that end no
// operating-system command (ESC ] ... BEL).
int BellsIn(const std::string& raw) {
  int bells = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == ']') {
      while (i < raw.size() && raw[i] != '\a' && !(raw[i] == '\x1b' && raw[i + 1] == '\\')) ++i;
    } else if (raw[i] == '\a') {
      ++bells;
    }
  }
  return bells;
}

class TypedKeys : public TypedListing, public ::testing::WithParamInterface<TypedKeysCase> {};

TEST_P(TypedKeys, AreShownErasedAndEndedAsOnDos) {
  const TypedKeysCase& c = GetParam();
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst")) << c.name;
  ASSERT_TRUE(session.WaitUntilProgramWaits()) << c.name;
  const std::string raw = board_ / "raw.out";
  session.PipeOutputTo(raw);
  for (const std::string& keys : c.keys) {
    session.SendKeys(keys.starts_with("=")   ? "-l " + ShellQuote(keys.substr(1))
                     : keys.starts_with("#") ? "-H " + keys.substr(1)
                                             : keys);
    // An Escape key is one of its own once nothing follows it for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(keys == "Escape" ? 400 : 50));
  }
  ASSERT_EQ(session.WaitForExit(), 0) << c.name;
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(2), "Adding  to pcbfiles.lst") << c.name;
  // The typed line on the rows below, 80 characters a row, in the current
  // attribute: the white of the "Adding" lines.
  const std::u32string typed = Utf32(c.typedRow);
  int row = 3;
  for (std::size_t start = 0; start == 0 || start < typed.size(); start += 80, ++row) {
    const std::u32string part = typed.substr(start, 80);
    EXPECT_EQ(Utf32(screen.RowText(row)), part) << c.name << ", row " << row;
    ExpectText(screen, 1, row, part, White);
  }
  EXPECT_EQ(screen.RowText(row), "Finished!  Wrote to pcbfiles.lst.") << c.name;
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + c.listed) << c.name;
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore()) << c.name;
  EXPECT_EQ(BellsIn(ReadWholeFile(raw)), c.bells) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedKeys, ::testing::ValuesIn(typedKeysCases));

TEST_F(TypedListing, KeysAreEchoedAsTheyAreTypedAndEachTypedListingIsALineInputOfItsOwn) {
  board_.Write("pcbfile.cfg", "\r\nFirst\r\n\r\nSecond\r\n");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("-l one");
  ASSERT_TRUE(session.WaitForText("one", 5000)) << "shown before Enter";
  session.SendKeys("Enter");
  session.SendKeys("C-z");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst\n"));
  session.SendKeys("-l two");
  ASSERT_TRUE(session.WaitForText("two", 5000));
  session.SendKeys("C-d");
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("First") + "one\r\n" + Heading("Second") + "two");
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(2), "one");
  EXPECT_EQ(screen.RowText(3), "Adding  to pcbfiles.lst");
  EXPECT_EQ(screen.RowText(4), "two");
}

// Every character of code page 437's upper half, typed as the terminal
// sends it (UTF-8), is stored as its byte, against Python's cp437 codec
// (0xFF is the no-break space, U+00A0); a line of each half, as a line
// takes at most 126 keys.
TEST_F(TypedListing, EveryCharacterOfCodePage437TypedIsStoredAsItsByte) {
  const std::string glyphs = Cp437UpperHalfByPython(board_.path());
  ASSERT_FALSE(glyphs.empty()) << "needs python3";
  const std::size_t half = glyphs.find("\u2514");  // 0xC0
  ASSERT_NE(half, std::string::npos);
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  for (const std::string& line : {glyphs.substr(0, half), glyphs.substr(half)}) {
    session.SendKeys("-l " + ShellQuote(line));
    session.SendKeys("Enter");
  }
  session.SendKeys("C-z");
  ASSERT_EQ(session.WaitForExit(), 0);
  std::string bytes;
  for (int byte = 0x80; byte < 0x100; ++byte) {
    bytes += static_cast<char>(byte);
    if (byte == 0xBF || byte == 0xFF) bytes += "\r\n";
  }
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + bytes);
}

TEST_F(TypedListing, BackspaceGoesBackAcrossAWrappedRow) {
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  // 81 keys: the 81st stands at the start of the next row.
  session.SendKeys("-l " + std::string(80, 'k') + "w");
  ASSERT_TRUE(session.WaitForText("w", 5000));
  session.SendKeys("BSpace");
  session.SendKeys("BSpace");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  session.SendKeys("Enter");
  session.SendKeys("C-z");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(3), std::string(79, 'k')) << "the 80th key is gone";
  EXPECT_EQ(screen.RowText(4), "Finished!  Wrote to pcbfiles.lst.");
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "x\r\n" + Heading("") + std::string(79, 'k') + "\r\n");
}

TEST_F(TypedListing, ALineTakesAt126KeysAndTheBreakKeyStillBreaks) {
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("-l " + std::string(130, 'k'));
  ASSERT_TRUE(session.WaitForText(std::string(46, 'k')));
  session.SendKeys("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(3), std::string(80, 'k'));
  EXPECT_EQ(screen.RowText(4), std::string(46, 'k'));
  EXPECT_EQ(screen.RowText(5), "^C");
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "x\r\n" + Heading("") + std::string(126, 'k') + "\r\n");
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(TypedListing, ABreakRightAfterAnEscapeActsAtOnce) {
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("-l ab");
  session.SendKeys("Escape C-c");
  // Without the break acted on, the run would wait for a key for ever: the
  // bound only has to outlast a busy machine.
  EXPECT_EQ(session.WaitForExit(10000), 255) << "the break waits for another key";
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(TypedListing, ATerminalMadeNonBlockingCanBeTypedOn) {
  if (std::system("python3 -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs python3";
  // Another process sets O_NONBLOCK on the terminal the program inherits: a
  // read with no key yet fails with EAGAIN instead of waiting.
  TmuxSession session(board_.path(),
                      "python3 -c 'import fcntl, os; fcntl.fcntl(0, fcntl.F_SETFL, "
                      "fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)'; \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("-l hi");
  session.SendKeys("Enter");
  session.SendKeys("C-z");
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + "hi\r\n");
}

// Whether the run on `terminal` came to the typed listing ("Adding  to
// pcbfiles.lst" shown) and waits there for a key.
bool WaitsForTheTypedListing(PtyProgram& terminal) {
  for (int waitedMs = 0; waitedMs < 10000; waitedMs += 20) {
    terminal.Drain(20, 20);
    if (terminal.output().find("Adding  to pcbfiles.lst") != std::string::npos) break;
  }
  return WaitForProcessState(terminal.pid(), [](char state) { return state == 'S'; });
}

// A cursor key's bytes that come apart (a slow link, a busy terminal): the
// rest of the sequence 20 ms behind its Escape is still the key, dropped
// whole, where a lone Escape would ring and "[A" be typed. Written straight
// to a pseudo-terminal of the test's own, with the gap between the writes.
TEST_F(TypedListing, AnEscapeWhoseSequenceFollowsWithinTheWaitIsStillACursorKey) {
  PtyProgram terminal(board_.path(), "exec \"$PROGRAM\"");
  ASSERT_TRUE(WaitsForTheTypedListing(terminal));
  const auto type = [&](const std::string& bytes, int thenMs) {
    ASSERT_EQ(write(terminal.master(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(thenMs));
  };
  type("ab", 50);
  type("\x1b", 20);
  type("[A", 50);
  type("c\r", 50);
  type("\x1a", 0);
  ASSERT_EQ(terminal.WaitForExit(10000), 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + "abc\r\n");
  terminal.Drain(50, 1000);
  EXPECT_EQ(terminal.output().find('\a'), std::string::npos) << "a bell: the Escape was alone";
}

// A terminal named as a listing (/dev/tty) is a file to read like a FIFO,
// never refused as a device is: what is typed there, in the terminal's own
// line input, is the listing, up to the terminal's end of input (Ctrl-D).
TEST_F(TypedListing, ATerminalNamedAsAListingIsRead) {
  board_.Write("pcbfile.cfg", ConfigFor({{"/dev/tty", "Tty"}}));
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding /dev/tty to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("-l abc");
  session.SendKeys("Enter");
  session.SendKeys("C-d");
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Tty") + "abc\n");
}

// The terminal's end (its line hung up, with SIGHUP ignored as nohup leaves
// it) ends the typed input as Ctrl-D does: the keys typed on the line so
// far are the listing's last line, kept in the list.
TEST_F(TypedListing, TheTerminalsEndKeepsTheKeysTypedOnTheLine) {
  PtyProgram terminal(board_.path(), "trap '' HUP; exec \"$PROGRAM\"");
  ASSERT_TRUE(WaitsForTheTypedListing(terminal));
  ASSERT_EQ(write(terminal.master(), "one\rabc", 7), 7);
  terminal.Drain(100, 1000);
  terminal.HangUp();
  // The run goes on without its terminal, and its writes there fail.
  EXPECT_NE(terminal.WaitForExit(10000), -1);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + "one\r\nabc");
}

// The key the wait for a key saw can be gone by the time it is read:
// Ctrl-C flushes the terminal's input as it sends SIGINT. Here the wait is
// made to answer "a key" with SIGINT already on its way (strace) and no
// key there: the read that follows is cut short by the break, where it
// would wait for ever for a key that nobody types.
TEST_F(TypedListing, ABreakThatCameWithAKeyThatWasFlushedEndsTheRun) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  PtyProgram terminal(board_.path(),
                      "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -e trace=ppoll -e "
                      "inject=ppoll:retval=1:signal=SIGINT:when=1 \"$PROGRAM\"");
  int code = -1;
  for (int waitedMs = 0; waitedMs < 10000 && code < 0; waitedMs += 50) {
    terminal.Drain(20, 20);
    code = terminal.WaitForExit(30);
  }
  EXPECT_EQ(code, 255) << "the break was not heard: " << terminal.output();
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading(""));
}

// Standard input is the keyboard while it is the terminal, wherever standard
// output goes: the keys are echoed to the terminal, stored in code page 437
// with CR LF, and Ctrl-Z ends the listing rather than suspending the run.
TEST_F(TypedListing, WithTheTranscriptRedirectedTheKeyboardIsStillTheDosKeyboard) {
  TmuxSession session(board_.path(), "\"$PROGRAM\" > run.log");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("-l " + ShellQuote("cafx"));
  session.SendKeys("BSpace");
  session.SendKeys("-l " + ShellQuote("\u00e9"));
  ASSERT_TRUE(session.WaitForText("caf\u00e9", 5000)) << "the keys are echoed";
  session.SendKeys("Enter");
  session.SendKeys("C-z");
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + "caf\x82\r\n");
  const std::vector<std::string> transcript = Lines(board_.Read("run.log"));
  ASSERT_GE(transcript.size(), 4u);
  EXPECT_EQ(transcript[1], "Adding  to pcbfiles.lst");
  EXPECT_EQ(transcript[2], "caf\u00e9") << "the row the keys were typed on";
  EXPECT_EQ(transcript[3], "Finished!  Wrote to pcbfiles.lst.");
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

// With the transcript redirected, a new size of the keyboard's terminal
// (SIGWINCH) asks for a drawing that there is none of: the request is taken,
// so the wait for a key goes on waiting instead of spinning, and the keys
// are typed as before.
TEST_F(TypedListing, WithTheTranscriptRedirectedANewSizeLeavesTheKeyWaitWaiting) {
  TmuxSession session(board_.path(), "\"$PROGRAM\" > run.log");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const int pid = session.ProgramPid();
  session.Resize(100, 30);
  ASSERT_EQ(kill(pid, SIGWINCH), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long long before = ProcessorTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(ProcessorTicks(pid) - before, sysconf(_SC_CLK_TCK) / 10) << "the wait spins";
  session.SendKeys("-l ok");
  session.SendKeys("Enter");
  session.SendKeys("C-z");
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + "ok\r\n");
}

// Stopped while a listing is typed (a SIGTSTP from elsewhere: Ctrl-Z is a
// key of the listing; or a SIGSTOP, which the program never sees) and given
// the terminal back reset to the shell's own settings, as an interactive
// shell leaves it, then taken to the foreground again with fg: the program
// puts its typed-input settings back, so keys still come one by one,
// unechoed, and Ctrl-Z still ends the listing rather than stopping the run.
TEST_F(TypedListing, BackFromAStopTheKeysAreTypedAsBefore) {
  for (const int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(sigabbrev_np(stop));
    std::filesystem::remove(board_ / "stopped");
    TmuxSession session(
        board_.path(),
        "set -m; \"$PROGRAM\" & fg >/dev/null; stty sane; touch stopped; fg >/dev/null");
    ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
    ASSERT_TRUE(session.WaitUntilProgramWaits());
    ASSERT_EQ(kill(session.ProgramPid(), stop), 0);
    for (int waitedMs = 0; waitedMs < 5000 && !board_.Exists("stopped"); waitedMs += 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(board_.Exists("stopped")) << "the run did not stop";
    ASSERT_TRUE(session.WaitUntilProgramWaits());
    session.SendKeys("-l ab");
    ASSERT_TRUE(session.WaitForText("ab", 5000));
    session.SendKeys("C-z");
    EXPECT_EQ(session.WaitForExit(5000), 0)
        << "Ctrl-Z stopped the run: the shell's settings stayed";
    EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + "ab");
    EXPECT_EQ(session.Capture().RowText(3), "ab") << "each key shown once";
  }
}

// With the transcript redirected, a refused key rings the keyboard's own
// terminal: a bell there, never the bell's glyph, and nothing stored.
TEST_F(TypedListing, WithTheTranscriptRedirectedARefusedKeyRingsTheKeyboardsTerminal) {
  TmuxSession session(board_.path(), "\"$PROGRAM\" > run.log");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const std::string raw = board_ / "raw.out";
  session.PipeOutputTo(raw);
  session.SendKeys("-l " + ShellQuote("a\u20acb"));
  ASSERT_TRUE(session.WaitForText("ab", 5000));
  session.SendKeys("Enter");
  session.SendKeys("C-z");
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + "ab\r\n");
  const std::string echoed = ReadWholeFile(raw);
  EXPECT_EQ(BellsIn(echoed), 1) << echoed;
  EXPECT_EQ(echoed.find("\u2022"), std::string::npos) << "the bell shown as its glyph";
}

// The typed-input settings end with the listing: Ctrl-Z suspends the rest of
// the run again, as before the listing was typed.
TEST_F(TypedListing, AfterATypedListingCtrlZSuspendsTheRunAgain) {
  board_.Write("pcbfile.cfg", ConfigFor({{"", "Typed"}, {"wait.fifo", "A FIFO"}}));
  TmuxSession session(board_.path(), "mkfifo wait.fifo; set -m; \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("-l hi");
  ASSERT_TRUE(session.WaitForText("hi", 5000));
  session.SendKeys("C-d");
  // The FIFO's open waits for a writer that never comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const int pid = session.ProgramPid();
  session.SendKeys("C-z");
  EXPECT_TRUE(WaitForProcessState(pid, IsStopped, 5000)) << "Ctrl-Z was still a key";
  kill(pid, SIGCONT);
  kill(pid, SIGTERM);
  session.WaitForExit();
}

// A new window size that arrives while the screen is being drawn, just
// before the wait for a key, is acted on by that wait at once: the drawing
// of the "Adding" line is held (strace) while the window changes and its
// contents are spoiled, and the screen must be the program's again with no
// key pressed.
TEST_F(TypedListing, ANewSizeThatCameWhileDrawingIsDrawnBeforeTheKeyWait) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", "\r\nTyped\r\n");
  TmuxSession session(board_.path(),
                      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=write -e "
                      "inject=write:delay_exit=1500000:when=2 \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  session.WriteToTerminal("\x1b[H\x1b[2Jspoiled");
  session.Resize(70, 25);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), "Adding  to pcbfiles.lst") << "not drawn again";
  session.SendKeys("C-d");
  EXPECT_EQ(session.WaitForExit(), 0);
}

// Ctrl-D ends the input of one typed listing, not of the next: each is a
// line input of its own.
TEST_F(TypedListing, AfterCtrlDTheNextTypedListingIsAFreshInput) {
  board_.Write("pcbfile.cfg", "\r\nFirst\r\n\r\nSecond\r\n");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("-l one");
  ASSERT_TRUE(session.WaitForText("one", 5000));
  session.SendKeys("C-d");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst\n"));
  session.SendKeys("-l two");
  session.SendKeys("Enter");
  session.SendKeys("C-z");
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("First") + "one" + Heading("Second") + "two\r\n");
}

}  // namespace
}  // namespace quill::testing
