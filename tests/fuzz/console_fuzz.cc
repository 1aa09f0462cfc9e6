// Fuzz target: arbitrary writes, colours, cursor moves and clears on the
// console. After each statement the screen model keeps its rules, and the
// terminal drawing, read by the tests' own VT terminal, shows the model:
// every cell's glyph and colours, and the cursor.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "runtime/cp437.h"
#include "runtime/screen.h"
#include "runtime/sequence_painter.h"
#include "runtime/terminal_output.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/vt_terminal.h"

namespace quill::fuzz {

using testing::PenOfDosAttribute;
using testing::VtCell;
using testing::VtTerminal;

namespace {

constexpr std::uint8_t normalAttribute = LightGreyOnBlack;

// A terminal shorter than the model shows the rows that end with the cursor's.
void CheckTerminalShowsTheModel(const Screen& screen, const VtTerminal& vt, int columns, int rows) {
  Require(vt.fault().empty(), "the drawing sends only what a VT terminal takes");
  Require(vt.wraps() == 0, "the drawing never lets the terminal wrap");
  const int visibleRows = rows < screen.rows ? rows : screen.rows;
  const int visibleColumns = columns < ScreenColumns ? columns : ScreenColumns;
  const int top = screen.cursorRow - visibleRows + 1 > 1 ? screen.cursorRow - visibleRows + 1 : 1;
  for (int row = 1; row <= visibleRows; ++row) {
    const Cell(&cells)[ScreenColumns] = screen.cells[top + row - 2];
    for (int column = 1; column <= visibleColumns; ++column) {
      const Cell cell = cells[column - 1];
      const VtCell& shown = vt.At(column, row);
      Require(shown.glyph == cp437ToUnicode[cell.glyph], "the terminal shows each cell's glyph");
      Require(shown.pen == PenOfDosAttribute(cell.attribute),
              "the terminal shows each cell's colours");
    }
  }
  const int column = screen.cursorColumn < visibleColumns ? screen.cursorColumn : visibleColumns;
  Require(vt.column() == column && vt.row() == screen.cursorRow - top + 1,
          "the terminal's cursor is the model's");
}

std::string TakeOutput(int handle) {
  std::string output;
  char buffer[65536];
  lseek(handle, 0, SEEK_SET);
  ssize_t count = 0;
  while ((count = read(handle, buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<std::size_t>(count));
  Require(ftruncate(handle, 0) == 0, "scratch output empties");
  lseek(handle, 0, SEEK_SET);
  return output;
}

}  // namespace

int ConsoleDrawing(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const int output = memfd_create("console", 0);
  static Screen screen;
  static TerminalView view;
  static OutputSink sink;
  Require(output >= 0, "scratch output");
  int columns = 20 + data[0] % 81;                           // narrower and wider than 80
  int rows = 2 + data[1] % 30;                               // the terminal's height
  const int screenRows = (data[1] & 0x80) != 0 ? rows : 25;  // at times not the model's height
  TakeOutput(output);
  ResetScreen(screen, screenRows, normalAttribute);
  view = TerminalView{};
  view.painter = SequencePainterOn(sink);
  view.columns = columns;
  view.rows = rows;
  sink.handle = output;
  sink.error = DosError::None;
  sink.length = 0;
  VtTerminal vt(columns, rows);

  std::size_t i = 2;
  auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const std::uint8_t op = next();
    switch (op % 7) {
      case 0:
      case 1: {
        // A write statement: the bytes that follow, through the byte rules.
        const std::size_t length = next() % 120;
        const std::size_t end = i + length < size ? i + length : size;
        for (; i < end; ++i) {
          if (PutByte(screen, data[i])) ++view.pendingScrolls;
        }
        break;
      }
      case 2:
        screen.currentAttribute = next();  // any attribute, backgrounds and blink included
        break;
      case 3: {
        const int column = next() % 90 - 5;
        const int row = next() % 40 - 5;
        MoveScreenCursor(screen, column, row);
        break;
      }
      case 4:
        ClearScreen(screen);
        break;
      case 5:
        view.known = false;  // a redraw, as after SIGCONT
        break;
      case 6:
        // A new size (SIGWINCH), taller or shorter than the model, and a redraw.
        columns = 20 + next() % 81;
        rows = 2 + next() % 30;
        view.columns = columns;
        view.rows = rows;
        view.known = false;
        vt = VtTerminal(columns, rows);
        break;
    }
    Require(screen.cursorColumn >= 1 && screen.cursorColumn <= ScreenColumns,
            "cursor column in the window");
    Require(screen.cursorRow >= 1 && screen.cursorRow <= screen.rows, "cursor row in the window");
    // As the console draws: only the rows marked since the last drawing are
    // compared, and the marks are then taken, so that a write that forgets
    // its mark leaves the terminal behind the model and shows.
    RenderToTerminal(screen, view, normalAttribute);
    TakeChangedRows(screen);
    SinkFlush(sink);
    Require(sink.error == DosError::None, "the drawing is written");
    vt.Feed(TakeOutput(output));
    CheckTerminalShowsTheModel(screen, vt, columns, rows);
  }
  return 0;
}

}  // namespace quill::fuzz

#ifdef QUILL_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return quill::fuzz::ConsoleDrawing(data, size);
}
#endif
