// The console painter and the terminal session on a real console screen
// buffer. They need a console: Wine gives one only to a program started in a
// terminal, so without one they are skipped, and windows_end_to_end's
// console_tests case runs them in a tmux window.
#include "runtime/windows/console_painter.h"

#include "runtime/painter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/windows/handles.h"
#include "tests/windows/import_patch.h"

namespace quill {
namespace {

class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "needs a console";
    // Shown, as the program's screen is: the console reads escape codes
    // only in the buffer it shows.
    shown_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(SetConsoleActiveScreenBuffer(buffer_));
    CONSOLE_SCREEN_BUFFER_INFO information{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &information));
    columns_ = information.srWindow.Right - information.srWindow.Left + 1;
    rows_ = information.srWindow.Bottom - information.srWindow.Top + 1;
    ASSERT_GE(columns_, 20);
    ASSERT_GE(rows_, 5);
  }
  void TearDown() override {
    if (shown_ != INVALID_HANDLE_VALUE) {
      SetConsoleActiveScreenBuffer(shown_);
      CloseHandle(shown_);
    }
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
  }

  // The cell at `column`, `row` (from 1, inside the window).
  CHAR_INFO Cell(int column, int row) const {
    CHAR_INFO cell{};
    SMALL_RECT region{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1),
                      static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
    EXPECT_TRUE(ReadConsoleOutputW(buffer_, &cell, COORD{1, 1}, COORD{0, 0}, &region));
    return cell;
  }
  std::wstring Text(int column, int row, int length) const {
    std::wstring text;
    for (int i = 0; i < length; ++i) text += Cell(column + i, row).Char.UnicodeChar;
    return text;
  }
  // The glyphs of `glyphs` from `row`, `column` on, in `attribute`.
  static void Paint(int row, int column, std::uint8_t attribute, const char* glyphs) {
    quill::Cell cells[ScreenColumns];
    int count = 0;
    for (; glyphs[count] != '\0'; ++count) {
      cells[count] = quill::Cell{static_cast<std::uint8_t>(glyphs[count]), attribute};
    }
    consolePainter.PutGlyphs(row, column, attribute, cells, count);
  }

  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  HANDLE shown_ = INVALID_HANDLE_VALUE;
  int columns_ = 0;
  int rows_ = 0;
};

TEST_F(WindowsConsole, TheNormalAttributeIsPaintedInTheConsolesOwnColours) {
  ASSERT_TRUE(SetConsoleTextAttribute(buffer_, 0x1E));
  EXPECT_EQ(TerminalNormalAttribute(FromHandle(buffer_)), 0x1E);
  // `color F0`: black on bright white, a background no DOS attribute has
  // (its bit 7 is blink); the program takes it as black on white and paints
  // that in the console's own colours.
  ASSERT_TRUE(SetConsoleTextAttribute(buffer_, 0xF0));
  EXPECT_EQ(TerminalNormalAttribute(FromHandle(buffer_)), 0x70);
  BeginConsoleDrawing(buffer_);
  Paint(1, 1, 0x70, "n");
  Paint(1, 2, 0x74, "r");
  EXPECT_EQ(Cell(1, 1).Attributes & 0xFF, 0xF0);
  EXPECT_EQ(Cell(2, 1).Attributes & 0xFF, 0x74);
  EXPECT_EQ(EndConsoleDrawing(), 0u);
  EXPECT_EQ(consolePainter.Failure(), DosError::None);
}

TEST_F(WindowsConsole, EachRunOfCellsLandsInItsPlaceInItsColours) {
  ASSERT_TRUE(SetConsoleTextAttribute(buffer_, 0x1E));
  BeginConsoleDrawing(buffer_);
  // Bright white on blue, then red on black blinking, then code page 437
  // glyphs elsewhere.
  Paint(1, 1, 0x1F, "AB");
  Paint(1, 3, 0x84, "C");
  Paint(3, 5, 0x7A, "\xE1\xC4");
  consolePainter.Show(3, 7);
  EXPECT_EQ(Text(1, 1, 3), L"ABC");
  EXPECT_EQ(Cell(1, 1).Attributes & 0xFF, 0x1F);
  // Blink is never the bright background that bit 7 is on Windows.
  EXPECT_EQ(Cell(3, 1).Attributes & 0xFF, 0x04);
  EXPECT_EQ(Text(5, 3, 2), L"\u00DF\u2500");
  EXPECT_EQ(Cell(5, 3).Attributes & 0xFF, 0x7A);
  CONSOLE_SCREEN_BUFFER_INFO information{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &information));
  EXPECT_EQ(information.dwCursorPosition.X, 6);
  EXPECT_EQ(information.dwCursorPosition.Y, 2);
  // The end gives the console its own attribute back.
  EXPECT_EQ(EndConsoleDrawing(), 0u);
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &information));
  EXPECT_EQ(information.wAttributes & 0xFF, 0x1E);
  EXPECT_EQ(consolePainter.Failure(), DosError::None);
}

TEST_F(WindowsConsole, EscapeCodesAreNeverPrintedWhereTheConsoleDoesNotReadThem) {
  const HANDLE hidden =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(hidden, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetConsoleTextAttribute(hidden, 0x07));
  BeginConsoleDrawing(hidden);
  Paint(1, 1, 0x84, "blink");
  Paint(1, 6, 0x07, "X");
  CHAR_INFO cells[6] = {};
  SMALL_RECT region{0, 0, 5, 0};
  ASSERT_TRUE(ReadConsoleOutputW(hidden, cells, COORD{6, 1}, COORD{0, 0}, &region));
  std::wstring text;
  for (const CHAR_INFO& cell : cells) text += cell.Char.UnicodeChar;
  EXPECT_EQ(text, L"blinkX");
  EXPECT_EQ(cells[0].Attributes & 0xFF, 0x04);
  EndConsoleDrawing();
  CloseHandle(hidden);
}

TEST_F(WindowsConsole, ClearsScrollsAndAFreshLineErasesBelowInTheConsolesColours) {
  ASSERT_TRUE(SetConsoleTextAttribute(buffer_, 0x07));
  BeginConsoleDrawing(buffer_);
  consolePainter.Clear(0x17);
  EXPECT_EQ(Cell(1, 1).Attributes & 0xFF, 0x17);
  EXPECT_EQ(Cell(columns_, rows_).Attributes & 0xFF, 0x17) << "the whole window";
  Paint(1, 1, 0x17, "first");
  Paint(2, 1, 0x17, "second");
  Paint(rows_, 1, 0x17, "bottom");
  consolePainter.ScrollUp(1, 0x17);
  EXPECT_EQ(Text(1, 1, 6), L"second");
  EXPECT_EQ(Text(1, rows_ - 1, 6), L"bottom");
  EXPECT_EQ(Text(1, rows_, 6), L"      ");
  EXPECT_EQ(Cell(1, rows_).Attributes & 0xFF, 0x17);
  // The fresh line: from its row down, blank in the console's colours.
  consolePainter.FreshLine(2, false);
  consolePainter.Show(2, 1);
  EXPECT_EQ(Text(1, 1, 6), L"second");
  EXPECT_EQ(Text(1, rows_ - 1, 6), L"      ");
  EXPECT_EQ(Cell(1, 2).Attributes & 0xFF, 0x07);
  CONSOLE_SCREEN_BUFFER_INFO information{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &information));
  EXPECT_EQ(information.dwCursorPosition.X, 0);
  EXPECT_EQ(information.dwCursorPosition.Y, 1);
  EndConsoleDrawing();
  EXPECT_EQ(consolePainter.Failure(), DosError::None);
}

// A scroll of several rows moves what the window shows by all of them; the
// end on a full console scrolls once more before the prompt's fresh line;
// and the console's own colours (not the DOS screen's) are given back.
TEST_F(WindowsConsole, SeveralRowsScrollAtOnceAndTheEndGivesTheConsolesColoursBack) {
  ASSERT_GE(rows_, 8);
  ASSERT_TRUE(SetConsoleTextAttribute(buffer_, 0x1E));
  BeginConsoleDrawing(buffer_);
  consolePainter.Clear(0x07);
  const char* names[] = {"row1", "row2", "row3", "row4"};
  for (int row = 1; row <= 4; ++row) Paint(row, 1, 0x07, names[row - 1]);
  Paint(rows_, 1, 0x4F, "bottom");
  consolePainter.ScrollUp(3, 0x07);
  EXPECT_EQ(Text(1, 1, 4), L"row4");
  EXPECT_EQ(Text(1, rows_ - 3, 6), L"bottom");
  EXPECT_EQ(Cell(1, rows_ - 3).Attributes & 0xFF, 0x4F);
  for (int row = rows_ - 2; row <= rows_; ++row) EXPECT_EQ(Text(1, row, 6), L"      ") << row;
  // The screen's last row in use is the window's last: the fresh line
  // scrolls it up first.
  Paint(rows_, 1, 0x07, "last");
  consolePainter.FreshLine(rows_, true);
  consolePainter.Show(rows_, 1);
  EXPECT_EQ(Text(1, rows_ - 1, 4), L"last");
  EXPECT_EQ(Text(1, rows_ - 4, 6), L"bottom");
  EXPECT_EQ(Cell(1, rows_).Attributes & 0xFF, 0x1E) << "the prompt's row in the console's colours";
  CONSOLE_SCREEN_BUFFER_INFO information{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &information));
  EXPECT_EQ(information.dwCursorPosition.Y, rows_ - 1);
  EXPECT_EQ(EndConsoleDrawing(), 0u);
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &information));
  EXPECT_EQ(information.wAttributes & 0xFF, 0x1E) << "the console's own colours back";
  EXPECT_EQ(consolePainter.Failure(), DosError::None);
}

// Scrolling the window back (conhost's mouse wheel) during a run is no new
// size: the screen is not painted over the scrollback. A new size is.
TEST_F(WindowsConsole, AWindowScrolledBackKeepsTheScreenWhereItIs) {
  ASSERT_TRUE(SetConsoleScreenBufferSize(
      buffer_, COORD{static_cast<SHORT>(columns_), static_cast<SHORT>(rows_ * 2)}));
  BeginConsoleDrawing(buffer_);
  const SMALL_RECT scrolled{0, 3, static_cast<SHORT>(columns_ - 1), static_cast<SHORT>(rows_ + 2)};
  ASSERT_TRUE(SetConsoleWindowInfo(buffer_, TRUE, &scrolled));
  EXPECT_FALSE(FollowConsoleWindow());
  Paint(1, 1, 0x07, "top");
  EXPECT_EQ(Text(1, 1, 3), L"top");
  const SMALL_RECT smaller{0, 3, static_cast<SHORT>(columns_ - 1), static_cast<SHORT>(rows_ + 1)};
  ASSERT_TRUE(SetConsoleWindowInfo(buffer_, TRUE, &smaller));
  EXPECT_TRUE(FollowConsoleWindow());
  EndConsoleDrawing();
}

// A new window size may move the console's cursor (a buffer that reflows):
// the painter's record of where it put the cursor is forgotten, and the
// next Show places it, also at the place it had before.
TEST_F(WindowsConsole, AfterANewSizeTheCursorIsPlacedAgain) {
  ASSERT_TRUE(SetConsoleScreenBufferSize(
      buffer_, COORD{static_cast<SHORT>(columns_), static_cast<SHORT>(rows_ * 2)}));
  BeginConsoleDrawing(buffer_);
  consolePainter.Show(3, 5);
  CONSOLE_SCREEN_BUFFER_INFO information{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &information));
  const COORD placed = information.dwCursorPosition;
  // The console moves the cursor as the window changes.
  ASSERT_TRUE(SetConsoleCursorPosition(buffer_, COORD{0, 0}));
  const SMALL_RECT smaller{0, 0, static_cast<SHORT>(columns_ - 1), static_cast<SHORT>(rows_ - 2)};
  ASSERT_TRUE(SetConsoleWindowInfo(buffer_, TRUE, &smaller));
  ASSERT_TRUE(FollowConsoleWindow());
  consolePainter.Show(3, 5);
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &information));
  EXPECT_EQ(information.dwCursorPosition.X, placed.X);
  EXPECT_EQ(information.dwCursorPosition.Y, placed.Y);
  EndConsoleDrawing();
}

// A console call that fails is the run's failure, reported as the first one
// that failed (here: the drawing's access denied, then the cursor's invalid
// handle).
TEST_F(WindowsConsole, TheFirstFailureOfTheConsoleIsTheOneReported) {
  BeginConsoleDrawing(buffer_);
  EXPECT_EQ(consolePainter.Failure(), DosError::None);
  {
    const testing::ImportPatch drawing(
        "WriteConsoleOutputW",
        reinterpret_cast<void*>(+[](HANDLE, const CHAR_INFO*, COORD, COORD, PSMALL_RECT) -> BOOL {
          SetLastError(ERROR_ACCESS_DENIED);
          return FALSE;
        }));
    const testing::ImportPatch cursor("SetConsoleCursorPosition",
                                      reinterpret_cast<void*>(+[](HANDLE, COORD) -> BOOL {
                                        SetLastError(ERROR_INVALID_HANDLE);
                                        return FALSE;
                                      }));
    ASSERT_TRUE(drawing.patched());
    ASSERT_TRUE(cursor.patched());
    Paint(1, 1, 0x07, "x");
    consolePainter.Show(2, 2);
  }
  EXPECT_EQ(consolePainter.Failure(), DosError::AccessDenied);
  EndConsoleDrawing();
}

TEST_F(WindowsConsole, TheSessionTurnsEchoOffAndGivesTheModesBack) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  if (!GetConsoleMode(input, &before)) GTEST_SKIP() << "needs the console as standard input";
  ASSERT_TRUE(SetConsoleMode(input, before | ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
  // A parent may leave cursor keys coming as escape sequences (where the
  // console knows the mode at all).
  SetConsoleMode(input,
                 before | ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  ASSERT_TRUE(GetConsoleMode(input, &before));
  BeginTerminalSession(FromHandle(buffer_));
  DWORD during = 0;
  ASSERT_TRUE(GetConsoleMode(input, &during));
  EXPECT_EQ(during & ENABLE_ECHO_INPUT, 0u);
  EXPECT_NE(during & ENABLE_LINE_INPUT, 0u);
  BeginTypedInput();
  ASSERT_TRUE(GetConsoleMode(input, &during));
  EXPECT_EQ(during & (ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT), 0u) << "keys one at a time";
  EXPECT_NE(during & ENABLE_PROCESSED_INPUT, 0u) << "Ctrl-C still breaks";
  EXPECT_EQ(during & ENABLE_VIRTUAL_TERMINAL_INPUT, 0u) << "cursor keys as key events";
  EndTypedInput();
  EXPECT_EQ(EndTerminalSession(), DosError::None);
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(input, &after));
  EXPECT_EQ(after, before);
}

// A parent that ignores Ctrl-C leaves that to its children (CREATE_NEW_
// PROCESS_GROUP and `start /b` do so too): the program's break key still
// breaks. (Wine keeps a child of such a parent from the console's own
// Ctrl-C whatever the child sets; an event the process raises shows it.)
TEST_F(WindowsConsole, TheBreakKeyBreaksWhereTheParentIgnoredIt) {
  ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
  breakRequested = 0;
  InstallSignalHandlers();
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  for (int waitedMs = 0; waitedMs < 5000 && breakRequested == 0; waitedMs += 10) Sleep(10);
  EXPECT_NE(breakRequested, 0);
  breakRequested = 0;
}

}  // namespace
}  // namespace quill
