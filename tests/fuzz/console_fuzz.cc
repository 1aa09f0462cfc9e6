// Fuzz target: arbitrary writes, colours, cursor moves and clears on the
// console. After each statement the screen model keeps its rules, and the
// terminal drawing, replayed by a small terminal model that knows the
// sequences as the program's statement of them forms them, shows the model.
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/screen.h"
#include "runtime/terminal_output.h"
#include "runtime/terminal_sequences.h"
#include "tests/fuzz/fuzz_targets.h"

namespace quill::fuzz {

namespace {

struct Pen {
  int foreground = -1;  // DOS colour 0-15, -1 the terminal's default
  int background = -1;
  bool blink = false;
  bool operator==(const Pen&) const = default;
};

struct VtCell {
  char32_t glyph = U' ';
  Pen pen;
};

// Just the sequences the drawing may write; anything else breaks a rule.
class VtReplay {
 public:
  VtReplay(int columns, int rows)
      : columns_(columns),
        rows_(rows),
        cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {}

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        i = Sequence(bytes, i);
      } else if (c == '\r') {
        column_ = 1;
        wrapPending_ = false;
        ++i;
      } else if (c == '\n') {
        LineFeed();
        ++i;
      } else if (c == '\a') {
        ++i;
      } else {
        Require(c >= 0x20, "no raw control byte reaches the terminal");
        char32_t glyph = c;
        int extra = c >= 0xE0 ? 2 : (c >= 0xC0 ? 1 : 0);
        if (extra > 0) glyph = c & (extra == 2 ? 0x0F : 0x1F);
        Require(i + static_cast<std::size_t>(extra) < bytes.size(), "whole UTF-8 glyphs");
        for (int k = 1; k <= extra; ++k)
          glyph = (glyph << 6) | (bytes[i + static_cast<std::size_t>(k)] & 0x3F);
        Put(glyph);
        i += static_cast<std::size_t>(extra) + 1;
      }
    }
  }

  const VtCell& At(int column, int row) const { return cells_[Index(column, row)]; }
  int column() const { return column_; }
  int row() const { return row_; }

 private:
  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column - 1);
  }

  // A sequence is taken for what the program's one statement of them
  // (terminal_sequences.h) forms: the bytes are looked up among every form
  // the drawing may send, never parsed a second way.
  std::size_t Sequence(const std::string& bytes, std::size_t i) {
    const std::string clear = ClearTerminalSequence;
    if (bytes.compare(i, clear.size(), clear) == 0) {
      for (VtCell& cell : cells_) cell = VtCell{U' ', Pen{-1, pen_.background, false}};
      column_ = 1;
      row_ = 1;
      wrapPending_ = false;
      return i + clear.size();
    }
    std::size_t k = i + 1;
    while (k < bytes.size() && !(bytes[k] >= 0x40 && bytes[k] <= 0x7E && k > i + 1)) ++k;
    Require(k < bytes.size(), "whole sequences");
    const auto known = SequenceForms().find(bytes.substr(i, k + 1 - i));
    Require(known != SequenceForms().end(), "a sequence the statement forms");
    const Form& form = known->second;
    if (form.attribute >= 0) {
      const auto attribute = static_cast<std::uint8_t>(form.attribute);
      pen_ = Pen{attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & BlinkBit) != 0};
    } else {
      Require(form.row <= rows_ && form.column <= columns_, "cursor inside the terminal");
      row_ = form.row;
      column_ = form.column;
      wrapPending_ = false;
    }
    return k + 1;
  }

  // What one sequence does: select `attribute`, or (-1) put the cursor.
  struct Form {
    int attribute = -1;
    int row = 0;
    int column = 0;
  };

  // Every cursor position on the largest terminal the target makes and
  // every attribute, as the statement forms them.
  static const std::map<std::string, Form>& SequenceForms() {
    static const std::map<std::string, Form> forms = [] {
      std::map<std::string, Form> made;
      char text[32];
      for (int row = 1; row <= 31; ++row) {
        for (int column = 1; column <= 100; ++column) {
          made[std::string(text, PutCursorPosition(text, row, column))] = Form{-1, row, column};
        }
      }
      for (int attribute = 0; attribute < 256; ++attribute) {
        const auto byte = static_cast<std::uint8_t>(attribute);
        made[std::string(text, PutAttribute(text, byte))] = Form{attribute, 0, 0};
      }
      return made;
    }();
    return forms;
  }

  void Put(char32_t glyph) {
    Require(!wrapPending_, "the drawing never lets the terminal wrap");
    cells_[Index(column_, row_)] = VtCell{glyph, pen_};
    if (column_ < columns_) {
      ++column_;
    } else {
      wrapPending_ = true;
    }
  }

  void LineFeed() {
    wrapPending_ = false;
    if (row_ < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_),
                  VtCell{U' ', Pen{-1, pen_.background, false}});
  }

  int columns_;
  int rows_;
  int column_ = 1;
  int row_ = 1;
  bool wrapPending_ = false;
  Pen pen_;
  std::vector<VtCell> cells_;
};

constexpr std::uint8_t normalAttribute = LightGreyOnBlack;

// Every cell in its own DOS colours, the normal attribute too.
Pen ExpectedPen(std::uint8_t attribute) {
  return Pen{attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & BlinkBit) != 0};
}

// A terminal shorter than the model shows the rows that end with the cursor's.
void CheckTerminalShowsTheModel(const Screen& screen, const VtReplay& vt, int columns, int rows) {
  const int visibleRows = rows < screen.rows ? rows : screen.rows;
  const int visibleColumns = columns < ScreenColumns ? columns : ScreenColumns;
  const int top = screen.cursorRow - visibleRows + 1 > 1 ? screen.cursorRow - visibleRows + 1 : 1;
  for (int row = 1; row <= visibleRows; ++row) {
    const Cell(&cells)[ScreenColumns] = screen.cells[top + row - 2];
    for (int column = 1; column <= visibleColumns; ++column) {
      const Cell cell = cells[column - 1];
      const VtCell& shown = vt.At(column, row);
      Require(shown.glyph == cp437ToUnicode[cell.glyph], "the terminal shows each cell's glyph");
      Require(shown.pen == ExpectedPen(cell.attribute), "the terminal shows each cell's colours");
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
  view.columns = columns;
  view.rows = rows;
  sink.handle = output;
  sink.error = DosError::None;
  sink.length = 0;
  VtReplay vt(columns, rows);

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
        vt = VtReplay(columns, rows);
        break;
    }
    Require(screen.cursorColumn >= 1 && screen.cursorColumn <= ScreenColumns,
            "cursor column in the window");
    Require(screen.cursorRow >= 1 && screen.cursorRow <= screen.rows, "cursor row in the window");
    // As the console draws: only the rows marked since the last drawing are
    // compared, and the marks are then taken, so that a write that forgets
    // its mark leaves the terminal behind the model and shows.
    RenderToTerminal(screen, view, normalAttribute, sink);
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
