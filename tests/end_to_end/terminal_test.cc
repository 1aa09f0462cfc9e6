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
#include "tests/support/terminal_expect.h"
#include "tests/support/tmux_screen.h"

namespace quill::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so board_ starts without the files another
// test wrote. The tests share a pattern: fill board_, start the program in a TmuxSession on that
// directory, wait for its exit or for a known screen, and only then capture. The capture is a
// snapshot, so one taken before the wait could hold a half-drawn screen.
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
  // The title is 27 characters long, so column 28 is the first cell after it. The cells the
  // program leaves blank must still have the DOS background, not the terminal's own.
  ExpectDosBackgroundFrom(screen, 28, 4);
  EXPECT_EQ(screen.RowText(5), "");
  ExpectDosBackgroundFrom(screen, 1, 5);
  // Both closing lines are centred on 80 columns: 27 characters leave 53 cells, 26 of them on the
  // left, so the title starts at column 27. The credit's 15 characters leave 65, so it starts at
  // column 32 and ends at 46. RowText checks the blanks in front, which ExpectText does not look
  // at.
  EXPECT_EQ(screen.RowText(6), std::string(26, ' ') + "Quillaborontesvarnique 1.0ß");
  ExpectText(screen, 27, 6, U"Quillaborontesvarnique 1.0ß", DarkGrey);
  EXPECT_EQ(screen.RowText(7), std::string(31, ' ') + "QUAB[VLX].[GOP]");
  ExpectText(screen, 32, 7, U"QUAB[VLX].[GOP]", DarkGrey);
  ExpectDosBackgroundFrom(screen, 47, 7);
  // Row 8 lies below the program's last row, so here the terminal's default colours must be back.
  ExpectDefaultColoursFrom(screen, 1, 8);
  // The prompt that follows starts a fresh line below everything.
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.cursorRow, 8);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Area A") + "a\r\n" + Heading("Area B") + "b\r\n");
}

// Writes that a signal cuts short before they write anything (EINTR, here
// injected into the run's first writes, the terminal's among them) are
// written again: the screen and the list are whole.
TEST_F(Terminal, WritesCutShortBeforeTheyWriteAreWrittenAgain) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "Area A"}, {"b.lst", "Area B"}}));
  board_.Write("a.lst", "a\r\n");
  board_.Write("b.lst", "b\r\n");
  TmuxSession session(board_.path(),
                      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=write -e "
                      "inject=write:error=EINTR:when=1..8 \"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  ExpectText(screen, 1, 1, U"Adding a.lst to pcbfiles.lst", White);
  ExpectText(screen, 1, 2, U"Adding b.lst to pcbfiles.lst", White);
  ExpectText(screen, 1, 3, U"Finished!  Wrote to pcbfiles.lst.", White);
  EXPECT_EQ(screen.RowText(7), std::string(31, ' ') + "QUAB[VLX].[GOP]");
  EXPECT_EQ(screen.cursorRow, 8);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Area A") + "a\r\n" + Heading("Area B") + "b\r\n");
}

TEST_F(Terminal, ThirtyAreasFillTheScreenAndTheAnimationKeepsItsLayoutAtTheBottom) {
  AreaList areas;
  // Thirty "Adding" rows, the two closing lines, the empty row, the title and the credit make 35
  // rows, and the fresh line for the prompt is the 36th. A window of 25 rows then shows rows 12 to
  // 36, which is why area12 stands in row 1 and area30 in row 19.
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

// A window made taller during the run than the DOS screen the run started
// with shows the screen's rows at its top, and the screen scrolls at its
// own last row, not the window's; the shell's fresh line comes below it.
TEST_F(Terminal, AWindowTallerThanTheScreenScrollsAtTheScreensLastRow) {
  AreaList areas{{"", "Typed"}};
  for (int i = 1; i <= 30; ++i) areas.push_back({"area" + std::to_string(i) + ".lst", "Area"});
  for (int i = 1; i <= 30; ++i) board_.Write("area" + std::to_string(i) + ".lst", "x\r\n");
  board_.Write("pcbfile.cfg", ConfigFor(areas));
  TmuxSession session(board_.path(), "\"$PROGRAM\"; printf SHELL; sleep 2");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.Resize(80, 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  session.SendKeys("C-d");
  ASSERT_TRUE(session.WaitForText("SHELL"));
  const TerminalCapture screen = session.Capture();
  ASSERT_EQ(screen.rows.size(), 40u);
  EXPECT_EQ(screen.RowText(1), "Adding area11.lst to pcbfiles.lst");
  ExpectText(screen, 1, 20, U"Adding area30.lst to pcbfiles.lst", White);
  ExpectText(screen, 1, 21, U"Finished!  Wrote to pcbfiles.lst.", White);
  ExpectText(screen, 32, 25, U"QUAB[VLX].[GOP]", DarkGrey);
  EXPECT_EQ(screen.RowText(26), "SHELL") << "the shell's fresh line, below the screen";
  for (int row = 27; row <= 40; ++row) EXPECT_EQ(screen.RowText(row), "") << "row " << row;
}

// The SGR sequences in `bytes`, in order, each without its ESC [ and m.
std::vector<std::string> SgrSequences(const std::string& bytes) {
  std::vector<std::string> sequences;
  // Takes the text from each ESC [ to the first letter that can end a sequence, and keeps it when
  // that letter is m. For ESC [0;37;40m the m is at offset 9, so the seven characters from offset
  // 2 are kept: "0;37;40". A sequence cut off at the end of the bytes is dropped. The letters
  // listed must cover the sequences the program sends, or the search runs on into the text that
  // follows.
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
  const std::vector<std::string> sequences = SgrSequences(ReadWholeFile(raw));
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
  // The empty path makes the program read from the terminal, which holds it at a known point:
  // fifteen rows for a.lst, this area's row 16, and the cursor on row 17.
  areas.push_back({"", "From the terminal"});
  board_.Write("a.lst", "a\r\n");
  board_.Write("pcbfile.cfg", ConfigFor(areas));
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.Resize(80, 10);
  // The rows that end with the cursor's row (17): rows 8 to 17 of the screen.
  ASSERT_TRUE(session.WaitForText("Adding a.lst"));
  // "Adding a.lst" was on the screen before the resize too, so finding it does not prove that the
  // program has redrawn. The pause gives the redraw time to finish.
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
  // Row 16 of the program's screen is now row 4 of the window, a shift of 12. The title and credit
  // on rows 20 and 21 therefore appear on rows 8 and 9, and the fresh line, row 22, is the
  // window's last.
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
  // Counted up from the bottom: row 25 is the fresh line, 24 the credit, 23 the title, 22 empty,
  // 21 the first title line, 20 "Finished!" and 19 the notice. It has to be written again after
  // the hundred "Adding" rows, since a notice shown only at the start would have scrolled away.
  ExpectText(screen, 1, 19,
             U"pcbfile.cfg names 1 more area than the 100 it can hold; it was left out.",
             BrightRed);
  ExpectText(screen, 1, 20, U"Finished!  Wrote to pcbfiles.lst.", White);
}

TEST_F(Terminal, AnEightyCharacterLineIsFollowedByAnEmptyRowAndNeverWrapsTwice) {
  // The path has 57 characters, and "Adding " (7) and " to pcbfiles.lst" (16) bring the line to
  // exactly 80. The last character already moves the cursor to row 2, and the line's end then
  // moves it to row 3.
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
  // Byte 1B must appear as an arrow and 01 as a face, while 07 takes no cell. The title carries an
  // erase-screen sequence as well, so a first row still in place shows that it did not wipe the
  // finished screen.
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
  // The line has 7 + 64 + 16 = 87 characters. The program still lays it out on 80 columns, so its
  // second row holds the last 7; the 40-column window cuts off columns 41 to 80 instead of
  // wrapping them.
  const std::string line = "Adding " + path + " to pcbfiles.lst";
  EXPECT_EQ(screen.RowText(1), line.substr(0, 40));
  EXPECT_EQ(screen.RowText(2), line.substr(80))
      << "the second row, not a wrapped copy of the first";
  EXPECT_EQ(screen.RowText(3), "Finished!  Wrote to pcbfiles.lst.");
}

// The window is cleared as the run starts, before the configuration is
// read: while the first listing is waited for, none of the terminal's old
// text is left, and every cell is the DOS screen's light grey on black.
TEST_F(Terminal, TheWindowIsClearedBeforeTheFirstListingIsWaitedFor) {
  board_.Write("pcbfile.cfg", ConfigFor({{"wait.fifo", "Waits"}}));
  TmuxSession session(board_.path(),
                      "i=0; while [ $i -lt 30 ]; do echo \"OLD TEXT $i\"; i=$((i+1)); done; "
                      "mkfifo wait.fifo; while [ ! -e go ]; do sleep 0.02; done; \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("OLD TEXT 29"));
  board_.Write("go", "");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const TerminalCapture screen = session.Capture();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screen.RowText(row), "") << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(screen.At(column, row).foreground, 7) << column << "," << row;
      EXPECT_EQ(screen.At(column, row).background, 0) << column << "," << row;
    }
  }
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 1);
}

TEST_F(Terminal, AMissingConfigurationBlinksInBrightRed) {
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  ExpectText(screen, 1, 1, U"Config File Not Found!", BrightRed);
  EXPECT_TRUE(screen.At(1, 1).blink);
  // The message fills columns 1 to 22. The program's screen ends with this row, so row 2 has the
  // terminal's colours again.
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
  // The first 26 characters end with the colon; the digits after it are left out of the
  // comparison. The message stands in row 1 because no "Adding" line is shown for a listing that
  // cannot be opened.
  EXPECT_EQ(screen.RowText(1).substr(0, 26), "Runtime error 002 at 0003:");
  EXPECT_EQ(screen.At(1, 1).foreground, -1);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(Terminal, TheBreakKeyEndsACopyFromAStandardInputThatNeverEnds) {
  // The configuration is pairs of lines, a path and then a title. The third line is empty, so the
  // second area reads standard input, here a FIFO, while the break key still arrives through the
  // terminal.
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
  // What was copied before the break stays in the list, including the heading of the area that was
  // still waiting for input.
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "copied before the break\r\n" + Heading("From a pipe"));
}

}  // namespace
}  // namespace quill::testing
