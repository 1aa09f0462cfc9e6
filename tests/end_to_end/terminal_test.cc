// The built program in a real terminal emulator (tmux), checked row by row,
// column by column and colour by colour.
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

#include "runtime/dos_error.h"

#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"

namespace quill::testing {
namespace {

constexpr int White = 15;
constexpr int DarkGrey = 8;
constexpr int LightRed = 9;  // ANSI order: bright red is colour 9
constexpr int Black = 0;

// Expects `text` at (column, row) in the given foreground colour on black.
void ExpectText(const TerminalCapture& screen, int column, int row, const std::u32string& text,
                int foreground) {
  for (size_t i = 0; i < text.size(); ++i) {
    const TerminalCell& cell = screen.At(column + static_cast<int>(i), row);
    EXPECT_EQ(cell.glyph, text[i]) << "row " << row << " column " << column + i;
    EXPECT_EQ(cell.foreground, foreground) << "row " << row << " column " << column + i;
    EXPECT_EQ(cell.background, Black) << "row " << row << " column " << column + i;
  }
}

// Cells of the DOS screen beside the text: drawn in colours of their own on
// black (a blank's foreground is the attribute it was written or scrolled in),
// never in the terminal's defaults, so they look the same on any theme.
void ExpectDosBackgroundFrom(const TerminalCapture& screen, int column, int row) {
  for (int c = column; c <= 80; ++c) {
    EXPECT_NE(screen.At(c, row).foreground, -1) << "row " << row << " column " << c;
    EXPECT_EQ(screen.At(c, row).background, Black) << "row " << row << " column " << c;
  }
}

// Below the program's screen, from the prompt's fresh line on: the terminal's
// own colours.
void ExpectDefaultColoursFrom(const TerminalCapture& screen, int column, int row) {
  for (int c = column; c <= 80; ++c) {
    EXPECT_EQ(screen.At(c, row).foreground, -1) << "row " << row << " column " << c;
    EXPECT_EQ(screen.At(c, row).background, -1) << "row " << row << " column " << c;
  }
}

class Terminal : public ::testing::Test {
 protected:
  TempDir board_;
};

TEST_F(Terminal, TwoAreasThenTheClosingLinesAndTheAnimation) {
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "Area A"}, {"b.lst", "Area B"}}));
  board_.Write("a.lst", "a\r\n");
  board_.Write("b.lst", "b\r\n");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  ExpectText(screen, 1, 1, U"Adding a.lst to pcbfiles.lst", White);
  ExpectText(screen, 1, 2, U"Adding b.lst to pcbfiles.lst", White);
  ExpectText(screen, 1, 3, U"Finished!  Wrote to pcbfiles.lst.", White);
  ExpectText(screen, 1, 4, U"Quillaborontesvarnique 1.0ß", White);
  ExpectDosBackgroundFrom(screen, 28, 4);
  EXPECT_EQ(screen.RowText(5), "");
  ExpectDosBackgroundFrom(screen, 1, 5);
  EXPECT_EQ(screen.RowText(6), std::string(26, ' ') + "Quillaborontesvarnique 1.0ß");
  ExpectText(screen, 27, 6, U"Quillaborontesvarnique 1.0ß", DarkGrey);
  EXPECT_EQ(screen.RowText(7), std::string(31, ' ') + "QUAB[VLX].[GOP]");
  ExpectText(screen, 32, 7, U"QUAB[VLX].[GOP]", DarkGrey);
  ExpectDosBackgroundFrom(screen, 47, 7);
  ExpectDefaultColoursFrom(screen, 1, 8);
  // The prompt that follows starts a fresh line below everything.
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 8);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Area A") + "a\r\n" + Heading("Area B") + "b\r\n");
}

TEST_F(Terminal, ThirtyAreasFillTheScreenAndTheAnimationKeepsItsLayoutAtTheBottom) {
  AreaList areas;
  for (int i = 1; i <= 30; ++i) areas.push_back({"area" + std::to_string(i) + ".lst", "Area"});
  for (const auto& area : areas) board_.Write(area.first, "x\r\n");
  board_.Write("pcbfile.cfg", ConfigFor(areas));
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  // The program's last row was the window's last: the fresh line for the
  // prompt scrolled the terminal up by one more row.
  ExpectText(screen, 1, 19, U"Adding area30.lst to pcbfiles.lst", White);
  ExpectText(screen, 1, 20, U"Finished!  Wrote to pcbfiles.lst.", White);
  ExpectText(screen, 1, 21, U"Quillaborontesvarnique 1.0ß", White);
  EXPECT_EQ(screen.RowText(22), "");
  ExpectText(screen, 27, 23, U"Quillaborontesvarnique 1.0ß", DarkGrey);
  ExpectText(screen, 32, 24, U"QUAB[VLX].[GOP]", DarkGrey);
  ExpectDosBackgroundFrom(screen, 1, 22);
  ExpectDosBackgroundFrom(screen, 47, 24);
  ExpectDefaultColoursFrom(screen, 1, 25);
  EXPECT_EQ(screen.RowText(25), "");
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 25);
  EXPECT_EQ(screen.RowText(1), "Adding area12.lst to pcbfiles.lst");
}

// The SGR sequences in `bytes`, in order, each without its ESC [ and m.
std::vector<std::string> SgrSequences(const std::string& bytes) {
  std::vector<std::string> sequences;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    const size_t end = bytes.find_first_of("ABCDEFGHJKSTfmhlr", at + 2);
    if (end != std::string::npos && bytes[end] == 'm') {
      sequences.push_back(bytes.substr(at + 2, end - at - 2));
    }
  }
  return sequences;
}

TEST_F(Terminal, EveryColourIsExplicitUntilTheResetAtTheEnd) {
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "Area A"}}));
  board_.Write("a.lst", "a\r\n");
  const std::string raw = board_.path() + "/raw.out";
  TmuxSession session(board_.path(), "while [ ! -e go ]; do sleep 0.02; done; \"$PROGRAM\"");
  session.PipeOutputTo(raw);
  board_.Write("go", "");
  ASSERT_EQ(session.WaitForExit(), 0);
  const std::vector<std::string> sequences = SgrSequences(ReadFileBytes(raw));
  ASSERT_GE(sequences.size(), 3u);
  // Each a reset followed by a foreground and a background of its own (and a
  // blink), so no cell takes the terminal's theme...
  for (size_t i = 0; i + 1 < sequences.size(); ++i) {
    const std::string& sgr = sequences[i];
    EXPECT_TRUE(sgr.size() >= 7 && sgr.starts_with("0;") && sgr.find(";4") != std::string::npos &&
                (sgr[2] == '3' || sgr[2] == '9'))
        << "sequence " << i << ": " << sgr;
  }
  EXPECT_NE(std::find(sequences.begin(), sequences.end(), "0;37;40"), sequences.end())
      << "the normal attribute is light grey on black";
  // ...until the terminal's own colours come back for the shell's prompt.
  EXPECT_EQ(sequences.back(), "0");
}

TEST_F(Terminal, AWindowMadeShorterShowsTheRowsWhereTheProgramWrites) {
  AreaList areas;
  for (int i = 1; i <= 15; ++i) areas.push_back({"a.lst", "Area"});
  areas.push_back({"", "From the terminal"});
  board_.Write("a.lst", "a\r\n");
  board_.Write("pcbfile.cfg", ConfigFor(areas));
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.Resize(80, 10);
  // The rows that end with the cursor's row (17): rows 8 to 17 of the screen.
  ASSERT_TRUE(session.WaitForText("Adding a.lst"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TerminalCapture screen = session.Capture();
  ASSERT_EQ(screen.rows.size(), 10u);
  EXPECT_EQ(screen.RowText(1), "Adding a.lst to pcbfiles.lst");
  EXPECT_EQ(screen.RowText(9), "Adding  to pcbfiles.lst");
  EXPECT_EQ(screen.cursorRow, 10);
  ExpectText(screen, 1, 9, U"Adding  to pcbfiles.lst", White);
  session.SendKeys("C-d");  // the end of what is typed
  ASSERT_EQ(session.WaitForExit(), 0);
  screen = session.Capture();
  // The end of the run is in the window: the closing lines, then the animation.
  EXPECT_EQ(screen.RowText(4), "Adding  to pcbfiles.lst");
  EXPECT_EQ(screen.RowText(5), "Finished!  Wrote to pcbfiles.lst.");
  EXPECT_EQ(screen.RowText(6), "Quillaborontesvarnique 1.0ß");
  EXPECT_EQ(screen.RowText(8), std::string(26, ' ') + "Quillaborontesvarnique 1.0ß");
  EXPECT_EQ(screen.RowText(9), std::string(31, ' ') + "QUAB[VLX].[GOP]");
  EXPECT_EQ(screen.cursorRow, 10);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(Terminal, TheNoticeOfAreasLeftOutIsStillOnTheScreenAtTheEnd) {
  AreaList areas;
  for (int i = 1; i <= 101; ++i) areas.push_back({"same.lst", "Area " + std::to_string(i)});
  board_.Write("same.lst", "s\r\n");
  board_.Write("pcbfile.cfg", ConfigFor(areas));
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  ExpectText(screen, 1, 19,
             U"pcbfile.cfg names 1 more area than the 100 it can hold; it was left out.", LightRed);
  ExpectText(screen, 1, 20, U"Finished!  Wrote to pcbfiles.lst.", White);
}

TEST_F(Terminal, AnEightyCharacterLineIsFollowedByAnEmptyRowAndNeverWrapsTwice) {
  const std::string path = std::string(53, 'p') + ".lst";
  board_.Write("pcbfile.cfg", ConfigFor({{path, "Wide"}, {"b.lst", "B"}}));
  board_.Write(path, "");
  board_.Write("b.lst", "");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), "Adding " + path + " to pcbfiles.lst");
  EXPECT_EQ(screen.RowText(2), "");
  EXPECT_EQ(screen.RowText(3), "Adding b.lst to pcbfiles.lst");
  EXPECT_EQ(screen.RowText(4), "Finished!  Wrote to pcbfiles.lst.");
}

TEST_F(Terminal, ControlBytesInAPathAreGlyphsNotControlSequences) {
  const std::string path = "esc\x1b[31mred\x07\x01.lst";
  board_.Write("pcbfile.cfg", ConfigFor({{path, "Title \x1b[2J"}}));
  board_.Write(path, "");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  // The bell keeps its byte rule; every other control byte is its glyph.
  ExpectText(screen, 1, 1, U"Adding esc←[31mred☺.lst to pcbfiles.lst", White);
  EXPECT_EQ(screen.RowText(2), "Finished!  Wrote to pcbfiles.lst.");
}

TEST_F(Terminal, ANarrowTerminalShowsTheLeftPartOfEachRow) {
  const std::string path = std::string(60, 'w') + ".lst";
  board_.Write("pcbfile.cfg", ConfigFor({{path, "Wide"}}));
  board_.Write(path, "");
  TmuxSession session(board_.path(), "\"$PROGRAM\"", 40, 25);
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  const std::string line = "Adding " + path + " to pcbfiles.lst";
  EXPECT_EQ(screen.RowText(1), line.substr(0, 40));
  EXPECT_EQ(screen.RowText(2), line.substr(80))
      << "the second row, not a wrapped copy of the first";
  EXPECT_EQ(screen.RowText(3), "Finished!  Wrote to pcbfiles.lst.");
}

TEST_F(Terminal, AMissingConfigurationBlinksInLightRed) {
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  ExpectText(screen, 1, 1, U"Config File Not Found!", LightRed);
  EXPECT_TRUE(screen.At(1, 1).blink);
  ExpectDosBackgroundFrom(screen, 23, 1);
  ExpectDefaultColoursFrom(screen, 1, 2);
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(Terminal, TheFatalStopLineFollowsTheScreen) {
  board_.Write("pcbfile.cfg", ConfigFor({{"missing.lst", "M"}}));
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 2);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1).substr(0, 26), "Runtime error 002 at 0003:");
  EXPECT_EQ(screen.At(1, 1).foreground, -1);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(Terminal, TheBreakKeyEndsACopyFromAStandardInputThatNeverEnds) {
  board_.Write("pcbfile.cfg", "a.lst\r\nA\r\n\r\nFrom a pipe\r\n");
  board_.Write("a.lst", "copied before the break\r\n");
  // The shell holds the pipe's writing end itself: no writer that the same
  // key could end, so the input never comes to its end.
  TmuxSession session(board_.path(), "mkfifo in; exec 3<>in; \"$PROGRAM\" < in");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(2), "Adding  to pcbfiles.lst");
  EXPECT_EQ(screen.RowText(3), "^C");
  EXPECT_EQ(screen.cursorRow, 4);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore()) << "echo is back on";
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "copied before the break\r\n" + Heading("From a pipe"));
}

}  // namespace
}  // namespace quill::testing

namespace quill::testing {
namespace {

// The break key and the ending signals at each stage: the terminal is left as
// it was found, and the exit code is the documented one.
class TerminalSignals : public ::testing::Test {
 protected:
  TempDir board_;
};

TEST_F(TerminalSignals, TheBreakKeyWhileTheConfigurationIsOpened) {
  // A FIFO without a writer: the program waits in opening the configuration.
  TmuxSession session(board_.path(), "mkfifo pcbfile.cfg; \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), "^C");
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
  EXPECT_FALSE(board_.Exists("pcbfiles.lst"));
}

TEST_F(TerminalSignals, TheBreakKeyDuringTheAnimation) {
  board_.Write("pcbfile.cfg", "");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("QUAB[VLX].[GOP]"));  // the credit's first drawing
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(5), std::string(31, ' ') + "QUAB[VLX].[GOP]^C");
  EXPECT_EQ(screen.cursorRow, 6);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(TerminalSignals, BackFromAStopTheScreenIsDrawnAgainAtOnce) {
  board_.Write("pcbfile.cfg", "\r\nFrom the terminal\r\n");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const int pid = session.ProgramPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  session.WriteToTerminal("\x1b[H\x1b[2Jsomething else was here");
  ASSERT_TRUE(session.WaitForText("something else"));
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  // The program still waits in its read, and the screen is its own again.
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  const TerminalCapture screen = session.Capture();
  ExpectText(screen, 1, 1, U"Adding  to pcbfiles.lst", White);
  EXPECT_EQ(screen.RowText(2), "");
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  session.WaitForExit();
}

TEST_F(TerminalSignals, AListWriteCutShortByASignalKeepsItsBlock) {
  // The list is a FIFO whose reader takes its bytes only after a while: the
  // program's writes fill the pipe and wait, and a new window size (SIGWINCH)
  // cuts the waiting write short. The block is written again, not lost.
  std::string listing;
  for (int i = 0; listing.size() < 200 * 1024; ++i) listing += "line " + std::to_string(i) + "\r\n";
  board_.Write("big.lst", listing);
  board_.Write("pcbfile.cfg", ConfigFor({{"big.lst", "Big"}}));
  TmuxSession session(board_.path(),
                      "mkfifo pcbfiles.lst; ( exec 4< pcbfiles.lst; sleep 1.5; cat <&4 > got ) & "
                      "\"$PROGRAM\"; code=$?; wait; (exit $code)");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.Resize(80, 24);
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(board_.Read("got") == Heading("Big") + listing) << "a block is missing";
}

TEST_F(TerminalSignals, BackWithFgWhileAFifoListingWaitsToBeOpenedTheScreenIsDrawnAgain) {
  board_.Write("pcbfile.cfg", "wait.fifo\r\nA FIFO\r\n");
  // A shell with job control, as a sysop's: Ctrl-Z stops the program, the
  // shell writes over its screen, and fg brings it back.
  TmuxSession session(board_.path(),
                      "mkfifo wait.fifo; set -m; \"$PROGRAM\"; "
                      "printf '\\033[H\\033[2Jthe shell wrote here'; sleep 0.3; fg");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("C-z");
  ASSERT_TRUE(session.WaitForText("the shell wrote here"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), "") << "the program's cleared screen, drawn again";
  ASSERT_EQ(kill(session.ProgramPid(), SIGTERM), 0);
  session.WaitForExit();
}

TEST_F(TerminalSignals, EndingSignalsInTheMiddleOfACopyRestoreTheTerminal) {
  // Every signal whose default is to end the process, that a user or a batch
  // system may send.
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPROF,
                           SIGVTALRM, SIGPWR, SIGIO, SIGSTKFLT, SIGRTMIN + 1}) {
    // An empty path reads standard input: here the terminal, where nobody types.
    board_.Write("pcbfile.cfg", "\r\nFrom the terminal\r\n");
    TmuxSession session(board_.path(), "\"$PROGRAM\"; code=$?; printf after; (exit $code)");
    ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
    ASSERT_TRUE(session.WaitUntilProgramWaits());
    ASSERT_EQ(kill(session.ProgramPid(), signal), 0);
    ASSERT_EQ(session.WaitForExit(), 128 + signal) << "died of signal " << signal;
    const TerminalCapture screen = session.Capture();
    EXPECT_EQ(screen.RowText(1), "Adding  to pcbfiles.lst") << signal;
    // The shell goes on at a fresh line (it may first say how the program ended).
    int afterRow = 0;
    for (int row = 2; row <= 4 && afterRow == 0; ++row) {
      if (screen.RowText(row).ends_with("after")) afterRow = row;
    }
    ASSERT_NE(afterRow, 0) << signal;
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(screen.At(column, afterRow).foreground, -1) << signal << ": attributes reset";
      EXPECT_EQ(screen.At(column, afterRow).background, -1) << signal << ": attributes reset";
    }
    EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore()) << signal << ": echo is back on";
  }
}

TEST_F(TerminalSignals, TheBreakKeyEndsACopyThatWouldNeverEnd) {
  // A listing without end and always ready: the copy never waits for it.
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"zero.lst", "Zero"}}));
  board_.Write("a.lst", "first\r\n");
  ASSERT_EQ(symlink("/dev/zero", (board_ / "zero.lst").c_str()), 0);
  // (A bound on the list's size, should the break never be taken.)
  TmuxSession session(board_.path(), "ulimit -f 400000; \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding zero.lst to pcbfiles.lst"));
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(2), "Adding zero.lst to pcbfiles.lst");
  EXPECT_EQ(screen.RowText(3), "^C");
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
  const std::string list = board_.Read("pcbfiles.lst");
  const std::string start = Heading("A") + "first\r\n" + Heading("Zero");
  ASSERT_GE(list.size(), start.size());
  EXPECT_EQ(list.substr(0, start.size()), start);
  EXPECT_EQ(list.find_first_not_of('\0', start.size()), std::string::npos);
}

TEST_F(TerminalSignals, TheBreakKeyAfterStoppedOutputStillShowsItsLineAndResetsTheTerminal) {
  board_.Write("pcbfile.cfg", "\r\nFrom the terminal\r\n");
  TmuxSession session(board_.path(), "\"$PROGRAM\"; code=$?; printf after; (exit $code)");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  // Ctrl-S stops the terminal's output; a new size makes the program draw
  // the screen again, and that write waits on the stopped terminal.
  session.SendKeys("C-s");
  session.Resize(80, 24);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  int breakRow = 0;
  for (int row = 1; row <= 24 && breakRow == 0; ++row) {
    if (screen.RowText(row) == "^C") breakRow = row;
  }
  ASSERT_NE(breakRow, 0) << "the break's line is shown";
  EXPECT_EQ(screen.RowText(breakRow + 1), "after");
  EXPECT_EQ(screen.At(1, breakRow + 1).foreground, -1) << "attributes reset";
  EXPECT_EQ(screen.At(1, breakRow + 1).background, -1) << "attributes reset";
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(TerminalSignals, ANonBlockingTerminalStoppedWithCtrlSIsWaitedForAndTheRunCompletes) {
  if (std::system("python3 -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs python3";
  board_.Write("pcbfile.cfg", "");
  // Another process sets O_NONBLOCK on the terminal the program inherits:
  // a write while output is stopped then fails with EAGAIN instead of waiting.
  TmuxSession session(board_.path(),
                      "python3 -c 'import fcntl, os; fcntl.fcntl(1, fcntl.F_SETFL, "
                      "fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)'; "
                      "\"$PROGRAM\"; code=$?; printf after; (exit $code)");
  ASSERT_TRUE(session.WaitForText("Finished!"));
  session.SendKeys("C-s");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  session.SendKeys("C-q");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(4), "                          Quillaborontesvarnique 1.0\u00DF");
  EXPECT_EQ(screen.RowText(5), "                               QUAB[VLX].[GOP]");
  EXPECT_EQ(screen.RowText(6), "after");
  EXPECT_EQ(screen.At(1, 6).foreground, -1) << "attributes reset";
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

// The last ioctl that sets terminal attributes, as the 1-based count of the
// program's ioctl calls, in a run traced in `directory`.
int LastTerminalSettingCall(const std::string& directory) {
  TmuxSession traced(
      directory,
      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o ioctl.trace -e trace=ioctl \"$PROGRAM\"");
  if (traced.WaitForExit() != 0) return -1;
  const std::string trace = ReadFileBytes(directory + "/ioctl.trace");
  int count = 0;
  int last = -1;
  for (size_t start = 0; start < trace.size();) {
    const size_t end = trace.find('\n', start);
    const std::string line = trace.substr(start, end - start);
    if (line.starts_with("ioctl(")) {
      ++count;
      if (line.find("TCSETS") != std::string::npos) last = count;
    }
    start = end == std::string::npos ? trace.size() : end + 1;
  }
  return last;
}

TEST_F(TerminalSignals, TheFinalRestoreIsRepeatedWhenInterruptedAndAFailureIsTheExitCode) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", "");
  const int restore = LastTerminalSettingCall(board_.path());
  ASSERT_GT(restore, 0);
  {
    TmuxSession session(board_.path(),
                        "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=ioctl -e "
                        "inject=ioctl:error=EINTR:when=" +
                            std::to_string(restore) + " \"$PROGRAM\"");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore()) << "echo is back on";
  }
  TmuxSession session(board_.path(),
                      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=ioctl -e "
                      "inject=ioctl:error=EIO:when=" +
                          std::to_string(restore) + "+ \"$PROGRAM\"");
  EXPECT_EQ(session.WaitForExit(), ErrorNumber(DosError::DeviceWriteFault));
}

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

// The code points of UTF-8 `text`.
std::u32string Utf32(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

struct TypedKeysCase {
  const char* name;
  std::vector<std::string> keys;  // tmux key names; "=text" is text typed as it stands
  std::string typedRow;           // the row below "Adding  to pcbfiles.lst"
  std::string listed;             // what the list holds after the empty area's heading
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
    {"a key that code page 437 lacks is refused", {"=a€b", "Enter", "C-z"}, "ab", "ab\r\n"},
    {"cursor and function keys are dropped whole",
     {"=ab", "Left", "Up", "Home", "F1", "F5", "M-x", "=c", "Enter", "C-z"},
     "abc",
     "abc\r\n"},
    {"a lone Escape key is a key",
     {"=a", "Escape", "=b", "Enter", "C-z"},
     "a\u2190b",
     "a\x1b"
     "b\r\n"},
};

void PrintTo(const TypedKeysCase& c, std::ostream* out) { *out << c.name; }

class TypedKeys : public TypedListing, public ::testing::WithParamInterface<TypedKeysCase> {};

TEST_P(TypedKeys, AreShownErasedAndEndedAsOnDos) {
  const TypedKeysCase& c = GetParam();
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst")) << c.name;
  ASSERT_TRUE(session.WaitUntilProgramWaits()) << c.name;
  for (const std::string& keys : c.keys) {
    session.SendKeys(keys.starts_with("=") ? "-l " + ShellQuote(keys.substr(1)) : keys);
    // An Escape key is one of its own once nothing follows it for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(keys == "Escape" ? 400 : 50));
  }
  ASSERT_EQ(session.WaitForExit(), 0) << c.name;
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(2), "Adding  to pcbfiles.lst") << c.name;
  EXPECT_EQ(screen.RowText(3), c.typedRow) << c.name;
  // In the current attribute: the white of the "Adding" lines.
  ExpectText(screen, 1, 3, Utf32(c.typedRow), White);
  EXPECT_EQ(screen.RowText(4), "Finished!  Wrote to pcbfiles.lst.") << c.name;
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "x\r\n" + Heading("") + c.listed) << c.name;
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore()) << c.name;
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

}  // namespace
}  // namespace quill::testing
