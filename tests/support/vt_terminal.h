// A small VT terminal of the tests' own: it reads the bytes a drawing sends
// as an ANSI terminal reads them (control sequences parsed from their
// parameters, UTF-8 decoded, wrap and scroll as a VT100 does them) and keeps
// the cells, colours and cursor they leave. It shares nothing with the
// program's drawing, so that a fault there shows as a wrong cell here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill::testing {

/// A cell's colours as DOS numbers them (0-15, the bright foregrounds 8-15);
/// -1 is the terminal's own colour, which SGR 0 gives back.
struct VtPen {
  int foreground = -1;
  int background = -1;
  bool blink = false;
  bool operator==(const VtPen&) const = default;
};

struct VtCell {
  char32_t glyph = U' ';
  VtPen pen;
  bool operator==(const VtCell&) const = default;
};

/// The pen that DOS attribute `attribute` stands for (blink in bit 7),
/// stated from the DOS palette itself.
VtPen PenOfDosAttribute(int attribute);

class VtTerminal {
 public:
  VtTerminal(int columns, int rows);

  /// Reads `bytes`. A byte or sequence a drawing has no business sending
  /// (a control byte other than CR, LF and BEL; a sequence other than
  /// cursor position, SGR and erase in display; a position outside the
  /// terminal; broken UTF-8) is recorded as the fault; reading goes on.
  void Feed(std::string_view bytes);

  const VtCell& At(int column, int row) const;
  /// Row `row`'s glyphs as UTF-8, trailing blanks left out.
  std::string RowText(int row) const;
  int column() const { return column_; }
  int row() const { return row_; }
  int bells() const { return bells_; }
  /// How often a glyph went past the last column and the terminal wrapped
  /// the line itself.
  int wraps() const { return wraps_; }
  /// The rows that scrolled off the top.
  int scrolled() const { return scrolled_; }
  /// The first fault read, empty when none.
  const std::string& fault() const { return fault_; }

 private:
  std::size_t Index(int column, int row) const;
  std::size_t ControlSequence(std::string_view bytes, std::size_t at);
  void SelectGraphicRendition(const std::vector<int>& parameters);
  void Erase(int mode);
  void LineFeed();
  void Put(char32_t glyph);
  void Fault(const char* what);
  VtCell Blank() const;

  int columns_;
  int rows_;
  int column_ = 1;
  int row_ = 1;
  bool wrapPending_ = false;
  VtPen pen_;
  int bells_ = 0;
  int wraps_ = 0;
  int scrolled_ = 0;
  std::string fault_;
  std::vector<VtCell> cells_;
};

}  // namespace quill::testing
