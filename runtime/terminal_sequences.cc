/*
 * Forms escape sequences in the caller's buffer; each writer adds no terminating NUL and returns
 * the new end, so calls chain.
 */
#include "runtime/terminal_sequences.h"

#include "runtime/text_mode.h"

namespace quill {

namespace {

char* PutText(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

// A non-negative number in decimal, without leading zeros.
char* PutNumber(char* out, int number) {
  char digits[10];
  int count = 0;
  // Digits come lowest first and are copied out backwards; the do-while gives 0 its one digit.
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && count < 10);
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace

char* PutCursorPosition(char* out, int row, int column) {
  out = PutText(out, ControlSequenceIntroducer);
  out = PutNumber(out, row);
  *out++ = ';';
  out = PutNumber(out, column);
  *out++ = 'H';
  return out;
}

char* PutAttribute(char* out, std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  out = PutText(out, "\x1b[0;");
  // For 0x1E, foreground 14 is bright: 90 plus entry 6 (3) gives 93; background 1 gives 44.
  out = PutNumber(out, (foreground < 8 ? 30 : 90) + AnsiFromDosColor[foreground & 7]);
  *out++ = ';';
  out = PutNumber(out, 40 + AnsiFromDosColor[background]);
  if ((attribute & BlinkBit) != 0) out = PutText(out, ";5");
  *out++ = 'm';
  return out;
}

char* PutFreshLine(char* out, int row, bool scroll) {
  out = PutText(out, NormalColoursSequence);
  out = PutCursorPosition(out, row, 1);
  // Must precede the erase, which clears from wherever the cursor then stands.
  if (scroll) out = PutText(out, "\r\n");
  return PutText(out, "\x1b[J");
}

}  // namespace quill
