#include "runtime/terminal_output.h"

#include "runtime/terminal_sequences.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

std::string Select(std::uint8_t attribute) {
  char sequence[MaxAttributeLength];
  return {sequence, PutAttribute(sequence, attribute)};
}

// The normal attribute's colours, as every blank of a fresh screen has them.
const std::string Normal = "\x1b[0;37;40m";

// What a full drawing writes for the rows `from` to `to` (1-based) when they
// are blank: each row from its first column, in the attribute already chosen.
std::string BlankRows(int from, int to, int columns = ScreenColumns) {
  std::string rows;
  for (int row = from; row <= to; ++row) {
    rows += "\x1b[" + std::to_string(row) + ";1H" + std::string(static_cast<size_t>(columns), ' ');
  }
  return rows;
}

TEST(TerminalOutput, DosColoursBecomeSgrTheNormalAttributeToo) {
  EXPECT_EQ(Select(LightGreyOnBlack), Normal);
  EXPECT_EQ(Select(0x70), "\x1b[0;30;47m");
  EXPECT_EQ(Select(15), "\x1b[0;97;40m");
  EXPECT_EQ(Select(8), "\x1b[0;90;40m");
  EXPECT_EQ(Select(0x8C), "\x1b[0;91;40;5m");
  EXPECT_EQ(Select(0x1E), "\x1b[0;93;44m");
  EXPECT_EQ(Select(0x61), "\x1b[0;34;43m");
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen(screen_, 25, LightGreyOnBlack);
    sink_.handle = -1;
  }
  // What one render writes, without sending it anywhere.
  std::string Render() {
    sink_.length = 0;
    RenderToTerminal(screen_, view_, LightGreyOnBlack, sink_);
    TakeChangedRows(screen_);
    std::string written(sink_.bytes, sink_.length);
    sink_.length = 0;
    return written;
  }
  void Put(const std::string& bytes) {
    for (char c : bytes) {
      if (PutByte(screen_, static_cast<std::uint8_t>(c))) ++view_.pendingScrolls;
    }
  }

  Screen screen_;
  TerminalView view_;
  OutputSink sink_;
};

// A clear of the window marks every row changed: text on any row, far from
// the cursor's, is wiped from the terminal too.
TEST_F(RenderTest, AClearOfTheWindowLeavesNoOldTextOnTheTerminal) {
  Render();
  MoveScreenCursor(screen_, 1, 20);
  Put("old text");
  Render();
  ClearScreen(screen_);
  EXPECT_EQ(Render(), "\x1b[20;1H" + std::string(8, ' ') + "\x1b[1;1H")
      << "row 20 is drawn blank again";
}

TEST_F(RenderTest, TheFirstDrawingClearsAndDrawsEveryCellThenOnlyChangedCellsAreWritten) {
  Put("ab");
  EXPECT_EQ(Render(),
            Normal + "\x1b[H\x1b[2Jab" + std::string(78, ' ') + BlankRows(2, 25) + "\x1b[1;3H");
  EXPECT_EQ(Render(), "") << "nothing changed, nothing written";
  screen_.currentAttribute = 15;
  MoveScreenCursor(screen_, 2, 1);
  Put("Z");
  EXPECT_EQ(Render(), "\x1b[1;2H\x1b[0;97;40mZ");
  screen_.currentAttribute = LightGreyOnBlack;
  Put("b");
  EXPECT_EQ(Render(), Normal + "b") << "the normal attribute is chosen as any other";
  MoveScreenCursor(screen_, 10, 5);
  EXPECT_EQ(Render(), "\x1b[5;10H");
}

TEST_F(RenderTest, ControlBytesAndHighBytesAreGlyphsNeverControlSequences) {
  Put(std::string("\x1b[31m\x1a\x00\x7f\xe1\xcd", 10));
  const std::string written = Render();
  EXPECT_NE(written.find("←[31m→ ⌂ß═"), std::string::npos) << written;
  // Every escape byte is one the renderer wrote itself.
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\x1b') {
      EXPECT_EQ(written[i + 1], '[');
    } else {
      EXPECT_GE(static_cast<unsigned char>(written[i]), 0x20) << "a raw control byte at " << i;
    }
  }
}

TEST_F(RenderTest, ANarrowTerminalShowsTheLeftPartOfEachRow) {
  view_.columns = 40;
  Put(std::string(80, 'x') + "next");
  const std::string written = Render();
  EXPECT_EQ(written, Normal + "\x1b[H\x1b[2J" + std::string(40, 'x') + "\x1b[2;1Hnext" +
                         std::string(36, ' ') + BlankRows(3, 25, 40) + "\x1b[2;5H");
  EXPECT_EQ(view_.shown[0][40].glyph, ' ') << "column 41 is never drawn";
}

TEST_F(RenderTest, AScrollOfTheModelScrollsTheTerminal) {
  Put("top\r\n");
  Render();
  for (int i = 0; i < 24; ++i) Put("\n");
  Put("bottom");
  const std::string written = Render();
  EXPECT_EQ(written, "\x1b[25;1H\r\nbottom" + std::string(74, ' ') + "\x1b[25;7H")
      << "one line feed at the bottom, then the new row, every cell of it";
  EXPECT_EQ(view_.shown[0][0].glyph, ' ');
  EXPECT_EQ(view_.shown[24][0].glyph, 'b');
}

TEST_F(RenderTest, TheLastDrawingLeavesTheCursorOnAFreshLine) {
  Put("one\r\ntwo");
  Render();
  FinishTerminal(screen_, view_, sink_);
  EXPECT_EQ(std::string(sink_.bytes, sink_.length), "\x1b[0m\x1b[3;1H\x1b[J");
  sink_.length = 0;
  MoveScreenCursor(screen_, 1, 25);
  Put("last");
  Render();
  FinishTerminal(screen_, view_, sink_);
  EXPECT_EQ(std::string(sink_.bytes, sink_.length), "\x1b[0m\x1b[25;1H\r\n\x1b[J");
}

TEST_F(RenderTest, AShorterTerminalShowsTheRowsThatEndWithTheCursorsRow) {
  for (int row = 1; row <= 20; ++row) Put("row " + std::to_string(row) + (row < 20 ? "\r\n" : ""));
  Render();
  view_.rows = 10;
  view_.known = false;  // a new size: drawn afresh
  std::string written = Render();
  EXPECT_TRUE(written.starts_with(Normal + "\x1b[H\x1b[2Jrow 11 ")) << written;
  EXPECT_EQ(view_.shown[9][5].glyph, '0') << "row 20 on the terminal's last row";
  EXPECT_TRUE(written.ends_with(" \x1b[10;7H")) << "the cursor after \"row 20\"";
  // The cursor goes on down: the terminal scrolls with it.
  Put("\r\nrow 21");
  EXPECT_EQ(Render(), "\x1b[10;1H\r\nrow 21" + std::string(74, ' ') + "\x1b[10;7H");
  sink_.length = 0;
  FinishTerminal(screen_, view_, sink_);
  EXPECT_EQ(std::string(sink_.bytes, sink_.length), "\x1b[0m\x1b[10;1H\r\n\x1b[J");
}

TEST(Transcript, RowsAreUtf8LinesWithTrailingBlanksTrimmed) {
  Cell row[ScreenColumns];
  row[0] = Cell{0xC9, 7};
  row[1] = Cell{0x1B, 15};
  row[3] = Cell{'x', 7};
  row[4] = Cell{0x00, 7};  // a NUL shows as a blank and is trimmed as one
  row[6] = Cell{0xFF, 7};
  OutputSink sink;
  WriteTranscriptRow(row, sink);
  EXPECT_EQ(std::string(sink.bytes, sink.length), "╔← x\n");
}

// The renderer compares only the rows the model marks as changed: what it
// writes is the same, byte for byte, as when every row is compared, through
// writes, wraps, scrolls, moves, erases and a window shorter than the model.
TEST(TerminalOutputRows, ComparingOnlyChangedRowsWritesWhatComparingEveryRowWrites) {
  Screen screen;
  ResetScreen(screen, 25, LightGreyOnBlack);
  TerminalView onlyChanged;
  TerminalView everyRow;
  for (TerminalView* view : {&onlyChanged, &everyRow}) view->rows = 20;
  OutputSink sink;
  std::string bytesOnlyChanged;
  std::string bytesEveryRow;
  const auto render = [&] {
    const Screen marked = screen;
    for (TerminalView* view : {&onlyChanged, &everyRow}) {
      Screen drawn = marked;
      if (view == &everyRow) MarkAllRowsChanged(drawn);
      sink.length = 0;
      RenderToTerminal(drawn, *view, LightGreyOnBlack, sink);
      (view == &onlyChanged ? bytesOnlyChanged : bytesEveryRow).append(sink.bytes, sink.length);
    }
    TakeChangedRows(screen);
  };
  const auto put = [&](const std::string& bytes) {
    for (const char c : bytes) {
      if (PutByte(screen, static_cast<std::uint8_t>(c))) {
        ++onlyChanged.pendingScrolls;
        ++everyRow.pendingScrolls;
      }
    }
    render();
  };
  render();
  for (int area = 1; area <= 40; ++area) {
    screen.currentAttribute = static_cast<std::uint8_t>(area % 16);
    put("Adding area" + std::to_string(area) + ".lst to pcbfiles.lst\r\n");
    if (area % 7 == 0) put(std::string(85, 'w') + "\r\n");  // a wrapped row
    if (area % 9 == 0) {
      MoveScreenCursor(screen, 27, 3);  // up the window: a row above the shown ones
      put("over");
      MoveScreenCursor(screen, 1, 25);
      render();
    }
  }
  ClearScreen(screen);
  put("after the clear");
  ASSERT_GT(bytesEveryRow.size(), 1000u);
  EXPECT_TRUE(bytesOnlyChanged == bytesEveryRow);
}

}  // namespace
}  // namespace quill
