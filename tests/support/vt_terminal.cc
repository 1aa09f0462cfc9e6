/*
 * Models a strict terminal: it takes a byte stream, keeps a grid of cells, a cursor and a pen, and
 * records the first thing in the stream it does not accept. Feed puts glyphs into the grid in the
 * current pen, while control sequences move the cursor, change the pen or erase. Feeding goes on
 * after a fault, so the cells alone do not show that one occurred. A character or sequence must
 * come whole in one call, since no unfinished part is kept for the next.
 */
#include "tests/support/vt_terminal.h"

namespace quill::testing {

namespace {

// SGR's colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) as DOS's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr int DosFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Appends `code` as UTF-8.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// Bits 0 to 3 are the foreground, 4 to 6 the background and 7 the blink: 0x9C gives 12 on 1,
// blinking.
VtPen PenOfDosAttribute(int attribute) {
  return VtPen{attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
}

VtTerminal::VtTerminal(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {}

// Columns and rows count from 1 and are not checked: with 80 columns, column 5 of row 3 is 2 * 80
// + 4 = 164.
std::size_t VtTerminal::Index(int column, int row) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
         static_cast<std::size_t>(column - 1);
}

const VtCell& VtTerminal::At(int column, int row) const { return cells_[Index(column, row)]; }

std::string VtTerminal::RowText(int row) const {
  int length = columns_;
  while (length > 0 && At(length, row).glyph == U' ') --length;
  std::string text;
  for (int column = 1; column <= length; ++column) AppendUtf8(text, At(column, row).glyph);
  return text;
}

void VtTerminal::Fault(const char* what) {
  // Keeps the first fault, since later ones may only follow from it.
  if (fault_.empty()) fault_ = what;
}

// What an erase leaves: blanks in the background chosen (as xterm and tmux
// erase), no blink.
VtCell VtTerminal::Blank() const { return VtCell{U' ', VtPen{-1, pen_.background, false}}; }

void VtTerminal::Feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      i = ControlSequence(bytes, i);
      continue;
    }
    ++i;
    if (c == '\r') {
      column_ = 1;
      wrapPending_ = false;
    } else if (c == '\n') {
      // The column stays, so a new line at the left edge needs a carriage return as well.
      LineFeed();
    } else if (c == '\a') {
      ++bells_;
    } else if (c < 0x20 || c == 0x7F) {
      Fault("a raw control byte");
    } else if (c < 0x80) {
      Put(c);
    } else {
      // UTF-8: a lead byte and its continuation bytes.
      int more = 0;
      char32_t code = 0;
      if ((c & 0xE0) == 0xC0) {
        more = 1;
        code = c & 0x1F;
      } else if ((c & 0xF0) == 0xE0) {
        more = 2;
        code = c & 0x0F;
      } else {
        Fault("a byte that starts no UTF-8 character");
        continue;
      }
      for (; more > 0; --more, ++i) {
        // The byte that breaks the character is not consumed, so the outer loop reads it afresh;
        // more stays above 0 and nothing is drawn.
        if (i >= bytes.size() || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
          Fault("a UTF-8 character cut short");
          break;
        }
        code = (code << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
      }
      if (more == 0) Put(code);
    }
  }
}

// ESC [ parameters final: the parameters are decimal numbers split by ';',
// an empty one 0.
std::size_t VtTerminal::ControlSequence(std::string_view bytes, std::size_t at) {
  if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
    Fault("an escape that starts no control sequence");
    return at + 1;
  }
  std::vector<int> parameters{0};
  std::size_t i = at + 2;
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c >= '0' && c <= '9') {
      parameters.back() = parameters.back() * 10 + (c - '0');
    } else if (c == ';') {
      parameters.push_back(0);
    } else {
      break;
    }
  }
  if (i >= bytes.size()) {
    Fault("a control sequence cut short");
    return i;
  }
  const char final = bytes[i];
  // A missing or zero parameter counts as 1, as CUP wants, so ESC[H goes to the top left.
  const auto parameter = [&](std::size_t n) {
    return n < parameters.size() && parameters[n] > 0 ? parameters[n] : 1;
  };
  if (final == 'H') {
    const int row = parameter(0);
    const int column = parameter(1);
    if (row > rows_ || column > columns_) Fault("a cursor position outside the terminal");
    // Even after a fault the cursor is held inside the grid, so that later writes stay within
    // cells_.
    row_ = row < rows_ ? row : rows_;
    column_ = column < columns_ ? column : columns_;
    wrapPending_ = false;
  } else if (final == 'm') {
    SelectGraphicRendition(parameters);
  } else if (final == 'J') {
    // Takes the raw value, since 0 has a meaning of its own here: from the cursor to the end.
    Erase(parameters[0]);
  } else {
    Fault("a control sequence other than CUP, SGR and ED");
  }
  return i + 1;
}

void VtTerminal::SelectGraphicRendition(const std::vector<int>& parameters) {
  for (const int p : parameters) {
    if (p == 0) {
      pen_ = VtPen{};
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = DosFromAnsi[p - 30];
    } else if (p >= 90 && p <= 97) {
      // For 91 the table's entry 1 is 4, and 4 + 8 is 12, DOS's light red.
      pen_.foreground = DosFromAnsi[p - 90] + 8;
    } else if (p >= 40 && p <= 47) {
      pen_.background = DosFromAnsi[p - 40];
    } else {
      Fault("an SGR parameter the drawing never sends");
    }
  }
}

void VtTerminal::Erase(int mode) {
  const std::size_t cursor = Index(column_, row_);
  std::size_t from = 0;
  std::size_t to = cells_.size();
  if (mode == 0) {
    from = cursor;
  } else if (mode == 1) {
    // The cursor's own cell is erased in this mode as well as in mode 0.
    to = cursor + 1;
  } else if (mode != 2) {
    Fault("an erase in display of no known extent");
    return;
  }
  for (std::size_t i = from; i < to; ++i) cells_[i] = Blank();
}

void VtTerminal::LineFeed() {
  wrapPending_ = false;
  if (row_ < rows_) {
    ++row_;
    return;
  }
  ++scrolled_;
  // On the last row the top row is dropped and a blank one added, so cells_ keeps its size and the
  // cursor its row.
  cells_.erase(cells_.begin(), cells_.begin() + columns_);
  cells_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), Blank());
}

// As a VT100: a glyph in the last column leaves the cursor there with a wrap
// pending, and the next glyph goes to the start of the next line.
void VtTerminal::Put(char32_t glyph) {
  // With 80 columns the 80th glyph only sets the flag and the 81st wraps, so filling the last row
  // does not scroll until another glyph comes.
  if (wrapPending_) {
    ++wraps_;
    column_ = 1;
    LineFeed();
  }
  cells_[Index(column_, row_)] = VtCell{glyph, pen_};
  if (column_ < columns_) {
    ++column_;
  } else {
    wrapPending_ = true;
  }
}

}  // namespace quill::testing
