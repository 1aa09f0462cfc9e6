#include "presentation/credits.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/console.h"
#include "tests/support/board_fixture.h"
#include "tests/support/linux_only.h"
#include "tests/support/recorded_pauses.h"

namespace quill {
namespace {

using testing::recordedPauses;
using testing::RecordedPauses;

// The fade's five steps: dark grey, light grey, white, light grey, dark grey.
constexpr std::uint8_t FadeSteps[] = {8, 7, 15, 7, 8};

// The attribute `text` shows in at `column`, `row` of the console screen,
// every cell of it alike; -1 where the cells do not show it so.
int AttributeShowing(std::string_view text, int column, int row) {
  const Cell* cells = &consoleState.screen.cells[row - 1][column - 1];
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (cells[i].glyph != static_cast<std::uint8_t>(text[i]) ||
        cells[i].attribute != cells[0].attribute) {
      return -1;
    }
  }
  return cells[0].attribute;
}

constexpr int TitleAt = 27;  // the columns the layout gives them
constexpr int CreditAt = 32;

class Credits : public testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    recordedPauses = RecordedPauses{};
  }
  void TearDown() override {
    recordedPauses = RecordedPauses{};
    BoardTest::TearDown();
  }

  // Closing lines as the program writes them, so that the cursor stands at
  // column 1 of `cursorRow` when the animation starts.
  static void WriteClosingLinesEndingAt(int cursorRow) {
    SetTextColor(15);
    for (int row = 1; row < cursorRow - 2; ++row) WriteLine(console, "Adding x to pcbfiles.lst");
    WriteLine(console, "Finished!  Wrote to pcbfiles.lst.");
    WriteLine(console, ProgramTitle);
    recordedPauses.delaysMs.clear();
  }

  // At each pause, the attributes the title and the credit show in at
  // their places (-1: not shown).
  struct Shown {
    int title = -1;
    int credit = -1;
  };
  static std::vector<Shown> RecordWhatEachPauseFinds(int titleRow, int creditRow) {
    std::vector<Shown> found;
    recordedPauses.atEachPause = [&found, titleRow, creditRow] {
      found.push_back({AttributeShowing(ProgramTitle, TitleAt, titleRow),
                       AttributeShowing(AuthorCredit, CreditAt, creditRow)});
    };
    ShowCredits();
    recordedPauses.atEachPause = nullptr;
    return found;
  }
};

// Each drawing of a line comes after a pause of its own: at each pause the
// screen shows the step drawn before it, and the last steps once all ten
// pauses are over.
TEST_F(Credits, FadeTheTitleThenTheCreditBelowTheCursorWithAPauseBeforeEachDrawing) {
  WriteClosingLinesEndingAt(5);
  const std::vector<Shown> found = RecordWhatEachPauseFinds(6, 7);
  EXPECT_EQ(recordedPauses.delaysMs, std::vector<int>(10, 140));
  ASSERT_EQ(found.size(), 10u);
  for (int pause = 0; pause < 5; ++pause) {
    const int before = pause == 0 ? -1 : FadeSteps[pause - 1];  // the step drawn before it
    EXPECT_EQ(found[pause].title, before) << "title, pause " << pause + 1;
    EXPECT_EQ(found[pause].credit, -1) << "no credit yet, pause " << pause + 1;
    EXPECT_EQ(found[pause + 5].title, FadeSteps[4]) << "the title's last step stays";
    EXPECT_EQ(found[pause + 5].credit, before) << "credit, pause " << pause + 6;
  }
  EXPECT_EQ(ScreenRow(4), "Quillaborontesvarnique 1.0\xE1");
  EXPECT_EQ(ScreenRow(5), "");
  EXPECT_EQ(ScreenRow(6), std::string(26, ' ').append("Quillaborontesvarnique 1.0\xE1"));
  EXPECT_EQ(ScreenRow(7), std::string(31, ' ').append("QUAB[VLX].[GOP]"));
  EXPECT_EQ(AttributeShowing(AuthorCredit, CreditAt, 7), 8);
  EXPECT_EQ(consoleState.screen.cursorColumn, 47);
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(consoleState.screen.currentAttribute, consoleState.normalAttribute);
}

// At the bottom of the window each line is drawn on a fresh last row: the
// title's steps on row 25, then, after the window scrolled, the credit's.
TEST_F(Credits, AtTheBottomOfTheWindowTheWindowScrollsAndTheLayoutHolds) {
  for (int startRow : {24, 25}) {
    const testing::ScratchConsole fresh(25);
    recordedPauses = RecordedPauses{};
    WriteClosingLinesEndingAt(startRow);
    const std::vector<Shown> found = RecordWhatEachPauseFinds(25, 25);
    ASSERT_EQ(found.size(), 10u) << startRow;
    for (int step = 1; step < 5; ++step) {
      EXPECT_EQ(found[step].title, FadeSteps[step - 1]) << startRow << ", title on the last row";
      EXPECT_EQ(found[step + 5].credit, FadeSteps[step - 1])
          << startRow << ", credit on the last row";
    }
    EXPECT_EQ(found[5].title, -1) << "the window scrolled before the credit";
    EXPECT_EQ(ScreenRow(22), "Quillaborontesvarnique 1.0\xE1") << startRow;
    EXPECT_EQ(ScreenRow(23), "") << startRow;
    EXPECT_EQ(AttributeShowing(ProgramTitle, TitleAt, 24), 8) << startRow;
    EXPECT_EQ(AttributeShowing(AuthorCredit, CreditAt, 25), 8) << startRow;
    EXPECT_EQ(consoleState.screen.cursorColumn, 47);
    EXPECT_EQ(CursorRow(), 25);
    EXPECT_EQ(consoleState.screen.currentAttribute, consoleState.normalAttribute);
  }
}

#if QUILL_LINUX_TESTS  // Linux only: the death test must see the files made before it (fork)
TEST_F(Credits, ABreakDuringAnyPauseEndsTheProgramWith255AfterTheNextDrawing) {
  for (int pause = 1; pause <= 10; ++pause) {
    EXPECT_EXIT(
        {
          TranscriptInto("screen");
          recordedPauses.breakAtPause = pause;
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
