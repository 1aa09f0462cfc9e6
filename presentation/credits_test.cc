/*
 * Checks the closing animation through the console's own trace and screen model, without waiting
 * out its delays. With tracing enabled, PauseMs records an event and returns at once, and the
 * first byte of a write statement records the cursor and attribute it starts with. The tests write
 * closing lines, run ShowCredits, then compare the recorded events and the cells left behind; the
 * break test runs in child processes and reads their transcript instead.
 */
#include "presentation/credits.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/console.h"
#include "runtime/console_trace.h"
#include "tests/support/board_fixture.h"
#include "tests/support/posix_only.h"

namespace quill {
namespace {

using Kind = ConsoleTrace::Kind;

class Credits : public testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The trace is global, so events and pause counts left by an earlier test would shift the
    // indexes and the break point.
    consoleTrace = ConsoleTrace{};
    consoleTrace.enabled = true;
  }
  void TearDown() override {
    consoleTrace = ConsoleTrace{};
    BoardTest::TearDown();
  }

  // Closing lines as the program writes them, so that the cursor stands at
  // column 1 of `cursorRow` when the animation starts.
  static void WriteClosingLinesEndingAt(int cursorRow) {
    SetTextColor(15);
    // For cursorRow 5 this fills rows 1 and 2; the two lines below take rows 3 and 4, leaving the
    // cursor on 5.
    for (int row = 1; row < cursorRow - 2; ++row) WriteLine(console, "Adding x to pcbfiles.lst");
    WriteLine(console, "Finished!  Wrote to pcbfiles.lst.");
    WriteLine(console, ProgramTitle);
    // Drops the closing lines' own events, so that the animation's first pause is event 0.
    consoleTrace.count = 0;
  }

  // Events alternate pause, write: with firstEvent 10, step 2 reads events 14 and 15.
  static void ExpectFadedLine(int firstEvent, int column, int row) {
    const std::uint8_t colors[] = {8, 7, 15, 7, 8};
    for (int step = 0; step < 5; ++step) {
      const auto& pause = consoleTrace.events[firstEvent + 2 * step];
      const auto& write = consoleTrace.events[firstEvent + 2 * step + 1];
      EXPECT_EQ(pause.kind, Kind::Pause);
      EXPECT_EQ(pause.delayMs, 140);
      EXPECT_EQ(write.kind, Kind::Write);
      EXPECT_EQ(write.column, column) << "drawing " << step;
      EXPECT_EQ(write.row, row) << "drawing " << step;
      EXPECT_EQ(write.attribute, colors[step]) << "drawing " << step;
    }
  }

  static void ExpectText(std::string_view text, int column, int row) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Rows and columns count from 1, the cells from 0. Attribute 8 is the last fade colour.
      const Cell& cell = ConsoleScreen().cells[row - 1][column - 1 + static_cast<int>(i)];
      EXPECT_EQ(cell, (Cell{static_cast<std::uint8_t>(text[i]), 8}))
          << "column " << column + static_cast<int>(i);
    }
  }
};

TEST_F(Credits, FadeTheTitleThenTheCreditBelowTheCursorWithAPauseBeforeEachDrawing) {
  WriteClosingLinesEndingAt(5);
  ShowCredits();
  // Two lines of five drawings, each a pause and a write; no line feed is needed this far up.
  ASSERT_EQ(consoleTrace.count, 20);
  ExpectFadedLine(0, 27, 6);
  ExpectFadedLine(10, 32, 7);
  EXPECT_EQ(ScreenRow(4), "Quillaborontesvarnique 1.0\xE1");
  EXPECT_EQ(ScreenRow(5), "");
  ExpectText(ProgramTitle, 27, 6);
  ExpectText(AuthorCredit, 32, 7);
  EXPECT_EQ(ScreenRow(6), std::string(26, ' ') + "Quillaborontesvarnique 1.0\xE1");
  EXPECT_EQ(ScreenRow(7), std::string(31, ' ') + "QUAB[VLX].[GOP]");
  // The credit's 15 bytes start at column 32, so the cursor ends at 47.
  EXPECT_EQ(CursorColumn(), 47);
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CurrentAttribute(), NormalAttribute());
}

TEST_F(Credits, AtTheBottomOfTheWindowTheWindowScrollsAndTheLayoutHolds) {
  // From row 24 only the credit scrolls the window; from row 25 the title does too. Both end in
  // the same layout.
  for (int startRow : {24, 25}) {
    StartConsoleFor(ConsoleMode::ModelOnly, -1, 25);
    WriteClosingLinesEndingAt(startRow);
    ShowCredits();
    EXPECT_EQ(ScreenRow(22), "Quillaborontesvarnique 1.0\xE1") << startRow;
    EXPECT_EQ(ScreenRow(23), "") << startRow;
    ExpectText(ProgramTitle, 27, 24);
    ExpectText(AuthorCredit, 32, 25);
    EXPECT_EQ(CursorColumn(), 47);
    EXPECT_EQ(CursorRow(), 25);
    EXPECT_EQ(CurrentAttribute(), NormalAttribute());
    int drawings = 0;
    for (int i = 0; i < consoleTrace.count; ++i) {
      const auto& event = consoleTrace.events[i];
      // The line feeds that scroll are writes too, but start at other columns.
      if (event.kind == Kind::Write && (event.column == 27 || event.column == 32)) {
        ++drawings;
        // The title is drawn on row 25 as well, and reaches row 24 only when the credit's line
        // feed scrolls it up.
        EXPECT_EQ(event.row, 25) << "each drawing on the fresh last row";
      }
    }
    EXPECT_EQ(drawings, 10);
  }
}

#if QUILL_POSIX_TESTS  // Linux only: the death test must see the files made before it (fork)
TEST_F(Credits, ABreakDuringAnyPauseEndsTheProgramWith255AfterTheNextDrawing) {
  // Pauses 1 to 5 belong to the title, 6 to 10 to the credit.
  for (int pause = 1; pause <= 10; ++pause) {
    EXPECT_EXIT(
        {
          TranscriptInto("screen");
          consoleTrace.enabled = true;
          consoleTrace.breakAtPause = pause;
          WriteClosingLinesEndingAt(3);
          ShowCredits();
        },
        ::testing::ExitedWithCode(255), "")
        << "pause " << pause;
    // The request is acted upon at the end of the drawing after the pause.
    const std::string drawn =
        pause <= 5 ? "Quillaborontesvarnique 1.0ß" : "QUAB[VLX].[GOP]";  // UTF-8
    const std::string screen = board_.Read("screen");
    EXPECT_NE(screen.find(drawn + "^C\n"), std::string::npos) << "pause " << pause << ":\n"
                                                              << screen;
    if (pause <= 5) {
      EXPECT_EQ(screen.find("QUAB"), std::string::npos) << "pause " << pause << ": no credit yet";
    }
  }
}
#endif

}  // namespace
}  // namespace quill
