// Code page 437 to and from Unicode and UTF-8, beyond the table itself.
#include "runtime/cp437.h"

namespace quill {

// The length follows from the size of the value; six bits go into each byte after the first.
// U+2190 becomes E2 86 90. No NUL is added.
int EncodeUtf8(char32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}

// ASCII is answered before the table, which holds glyphs for the control bytes: 0x0D stays 0x0D,
// yet ♪ gives 0x0D too, so callers that store the byte must refuse control bytes themselves. The
// lowest matching byte wins, and `byte` is untouched on false.
bool Cp437FromUnicode(char32_t character, std::uint8_t& byte) {
  if (character < 0x80) {
    byte = static_cast<std::uint8_t>(character);
    return true;
  }
  for (int candidate = 0; candidate <= 0xFF; ++candidate) {
    if (cp437ToUnicode[candidate] == character) {
      byte = static_cast<std::uint8_t>(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace quill
