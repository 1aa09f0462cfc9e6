// The drawing on an ANSI terminal, read by the tests' own VT terminal: what
// each test holds is what the terminal shows (cells, colours, cursor), never
// one byte sequence among the right ones. Only "nothing changed, nothing
// written" and the size of a small change are about the bytes themselves.
#include "runtime/terminal_output.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/cp437.h"
#include "runtime/sequence_painter.h"
#include "runtime/terminal_sequences.h"
#include "tests/support/vt_terminal.h"

namespace quill {
namespace {

using testing::PenOfDosAttribute;
using testing::VtPen;
using testing::VtTerminal;

// Every DOS attribute, as the terminal shows the glyph drawn after it: its
// own foreground and background (the normal attribute's too, so that the
// screen looks the same on any theme), bright ones bright, bit 7 as blink.
TEST(TerminalOutput, EveryDosAttributeShowsItsOwnColours) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    char sequence[MaxAttributeLength];
    const char* end = PutAttribute(sequence, static_cast<std::uint8_t>(attribute));
    const auto length = static_cast<std::size_t>(end - sequence);
    ASSERT_LE(length, MaxAttributeLength);
    VtTerminal vt(2, 1);
    vt.Feed(std::string(sequence, length) + "x");
    ASSERT_EQ(vt.fault(), "") << attribute;
    EXPECT_EQ(vt.At(1, 1).pen, PenOfDosAttribute(attribute)) << "attribute " << attribute;
  }
  // Two of them spelled out, against a misreading of the palette itself.
  EXPECT_EQ(PenOfDosAttribute(0x1E), (VtPen{14, 1, false}));  // yellow on blue
  EXPECT_EQ(PenOfDosAttribute(0x8C), (VtPen{12, 0, true}));   // blinking light red
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen(screen_, 25, LightGreyOnBlack);
    sink_.handle = -1;
    view_.painter = SequencePainterOn(sink_);
  }
  // One render, read by the terminal; returns what it wrote.
  std::string Render() {
    sink_.length = 0;
    RenderToTerminal(screen_, view_, LightGreyOnBlack);
    TakeChangedRows(screen_);
    return Take();
  }
  std::string Finish() {
    sink_.length = 0;
    FinishTerminal(screen_, view_);
    return Take();
  }
  std::string Take() {
    std::string written(sink_.bytes, sink_.length);
    sink_.length = 0;
    vt_.Feed(written);
    return written;
  }
  void Put(const std::string& bytes) {
    for (char c : bytes) {
      if (PutByte(screen_, static_cast<std::uint8_t>(c))) ++view_.pendingScrolls;
    }
  }
  // The terminal of another size, from a fresh drawing on.
  void UseTerminal(int columns, int rows) {
    view_.columns = columns;
    view_.rows = rows;
    view_.known = false;
    vt_ = VtTerminal(columns, rows);
  }
  void ExpectCursor(int column, int row) {
    EXPECT_EQ(vt_.column(), column) << "the terminal's cursor column";
    EXPECT_EQ(vt_.row(), row) << "the terminal's cursor row";
  }
  // The terminal's row `row` shows model row `modelRow`: glyphs and colours.
  void ExpectRowShows(int row, int modelRow) {
    const int columns = view_.columns < ScreenColumns ? view_.columns : ScreenColumns;
    for (int column = 1; column <= columns; ++column) {
      const Cell cell = screen_.cells[modelRow - 1][column - 1];
      EXPECT_EQ(vt_.At(column, row).glyph, cp437ToUnicode[cell.glyph])
          << "row " << row << " column " << column;
      EXPECT_EQ(vt_.At(column, row).pen, PenOfDosAttribute(cell.attribute))
          << "row " << row << " column " << column;
    }
  }
  void TearDown() override {
    EXPECT_EQ(vt_.fault(), "") << "the drawing sent only what a terminal takes";
    EXPECT_EQ(vt_.wraps(), 0) << "the drawing never let the terminal wrap";
  }

  Screen screen_;
  TerminalView view_;
  OutputSink sink_;
  VtTerminal vt_{ScreenColumns, DefaultScreenRows};
};

TEST_F(RenderTest, TheFirstDrawingShowsEveryCellThenOnlyChangesAreWritten) {
  // Text the terminal held before the program: every cell is drawn over.
  vt_.Feed("\x1b[31;44mold text on the terminal\x1b[12;5Hmore of it");
  Put("ab");
  Render();
  for (int row = 1; row <= 25; ++row) ExpectRowShows(row, row);
  ExpectCursor(3, 1);
  EXPECT_EQ(Render(), "") << "nothing changed, nothing written";
  screen_.currentAttribute = 15;
  MoveScreenCursor(screen_, 2, 1);
  Put("Z");
  EXPECT_LE(Render().size(), 20u) << "one cell changed: a move, a colour and a glyph";
  ExpectRowShows(1, 1);
  EXPECT_EQ(vt_.RowText(1), "aZ");
  MoveScreenCursor(screen_, 10, 5);
  Render();
  ExpectCursor(10, 5);
}

// A clear of the window marks every row changed: text on any row, far from
// the cursor's, is wiped from the terminal too.
TEST_F(RenderTest, AClearOfTheWindowLeavesNoOldTextOnTheTerminal) {
  Render();
  MoveScreenCursor(screen_, 1, 20);
  Put("old text");
  Render();
  EXPECT_EQ(vt_.RowText(20), "old text");
  ClearScreen(screen_);
  Render();
  EXPECT_EQ(vt_.RowText(20), "") << "row 20 is drawn blank again";
  ExpectRowShows(20, 20);
  ExpectCursor(1, 1);
}

TEST_F(RenderTest, ControlBytesAndHighBytesAreGlyphsNeverControlSequences) {
  Put(std::string("\x1b[31m\x1a\x00\x7f\xe1\xcd", 10));
  Render();
  EXPECT_EQ(vt_.RowText(1), "←[31m→ ⌂ß═");
  ExpectRowShows(1, 1);
}

// Cells between two changes keep their own colours on the terminal, whether
// the drawing writes them again (a short gap in the colours it draws in) or
// jumps them (cells in other colours).
TEST_F(RenderTest, CellsBetweenChangesKeepTheirOwnColours) {
  Put("A");
  screen_.currentAttribute = 0x1E;
  Put("bc");
  screen_.currentAttribute = LightGreyOnBlack;
  Put("D  E");
  Render();
  for (const int column : {1, 4, 7}) {
    MoveScreenCursor(screen_, column, 1);
    Put("*");
  }
  Render();
  EXPECT_EQ(vt_.RowText(1), "*bc*  *");
  ExpectRowShows(1, 1);
}

TEST_F(RenderTest, ANarrowTerminalShowsTheLeftPartOfEachRow) {
  UseTerminal(40, 25);
  Put(std::string(80, 'x') + "next");
  Render();
  EXPECT_EQ(vt_.RowText(1), std::string(40, 'x')) << "columns 41 to 80 are never drawn";
  ExpectRowShows(1, 1);
  ExpectRowShows(2, 2);
  ExpectCursor(5, 2);
}

TEST_F(RenderTest, AScrollOfTheModelScrollsTheTerminal) {
  Put("top\r\n");
  Render();
  for (int i = 0; i < 24; ++i) Put("\n");
  Put("bottom");
  const std::string written = Render();
  EXPECT_EQ(vt_.scrolled(), 1) << "the terminal scrolled, keeping \"top\" in its scrollback";
  EXPECT_LE(written.size(), 120u) << "one row drawn, not the whole window";
  for (int row = 1; row <= 25; ++row) ExpectRowShows(row, row);
  EXPECT_EQ(vt_.RowText(25), "bottom");
  ExpectCursor(7, 25);
}

TEST_F(RenderTest, TheLastDrawingLeavesTheCursorOnAFreshLineInTheTerminalsColours) {
  Put("one\r\ntwo");
  Render();
  Finish();
  ExpectCursor(1, 3);
  EXPECT_EQ(vt_.At(1, 3).pen, VtPen{}) << "below the text, the terminal's own colours";
  MoveScreenCursor(screen_, 1, 25);
  Put("last");
  Render();
  Finish();
  EXPECT_EQ(vt_.scrolled(), 1) << "on the last row a line feed makes the fresh line";
  EXPECT_EQ(vt_.RowText(24), "last");
  ExpectCursor(1, 25);
  EXPECT_EQ(vt_.At(1, 25).pen, VtPen{});
}

TEST_F(RenderTest, AShorterTerminalShowsTheRowsThatEndWithTheCursorsRow) {
  for (int row = 1; row <= 20; ++row) Put("row " + std::to_string(row) + (row < 20 ? "\r\n" : ""));
  Render();
  UseTerminal(80, 10);
  Render();
  for (int row = 1; row <= 10; ++row) ExpectRowShows(row, row + 10);
  EXPECT_EQ(vt_.RowText(10), "row 20");
  ExpectCursor(7, 10);
  // The cursor goes on down: the terminal scrolls with it.
  Put("\r\nrow 21");
  Render();
  EXPECT_EQ(vt_.scrolled(), 1);
  for (int row = 1; row <= 10; ++row) ExpectRowShows(row, row + 11);
  ExpectCursor(7, 10);
  Finish();
  EXPECT_EQ(vt_.RowText(9), "row 21");
  ExpectCursor(1, 10);
}

// A terminal taller than the model shows the model's rows at its top; when
// the model scrolls at its last row, the terminal shows its rows again
// there, with the rows below left blank.
TEST_F(RenderTest, ATallerTerminalShowsTheModelAtItsTopThroughScrolls) {
  UseTerminal(80, 30);
  for (int line = 1; line <= 27; ++line) {
    Put("line " + std::to_string(line) + "\r\n");
    Render();
  }
  for (int row = 1; row <= 25; ++row) ExpectRowShows(row, row);
  EXPECT_EQ(vt_.RowText(24), "line 27");
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(vt_.RowText(row), "") << row;
  ExpectCursor(1, 25);
  Put("end");
  Render();
  Finish();
  ExpectCursor(1, 26);  // the fresh line: the row below the model's last
}

TEST(Transcript, RowsAreUtf8LinesWithTrailingBlanksTrimmed) {
  Cell row[ScreenColumns];
  for (Cell& cell : row) cell = Cell{' ', 7};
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
  OutputSink sink;
  for (TerminalView* view : {&onlyChanged, &everyRow}) {
    view->rows = 20;
    view->painter = SequencePainterOn(sink);
  }
  std::string bytesOnlyChanged;
  std::string bytesEveryRow;
  const auto render = [&] {
    const Screen marked = screen;
    for (TerminalView* view : {&onlyChanged, &everyRow}) {
      Screen drawn = marked;
      if (view == &everyRow) MarkAllRowsChanged(drawn);
      sink.length = 0;
      RenderToTerminal(drawn, *view, LightGreyOnBlack);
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
