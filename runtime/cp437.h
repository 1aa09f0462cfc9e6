// Code page 437, the character set of the DOS text screen.
#pragma once

#include <array>
#include <cstdint>

namespace quill {

/// The Unicode code point that shows each code page 437 byte as a DOS
/// screen draws it, control bytes 0x00 to 0x1F and 0x7F included.
extern const std::uint16_t cp437ToUnicode[256];

/// Longest UTF-8 form of a code page 437 glyph, in bytes.
inline constexpr int MaxGlyphUtf8Length = 3;

/// A glyph's UTF-8 form: `length` bytes of `bytes`.
struct GlyphUtf8 {
  std::uint8_t length;
  char bytes[MaxGlyphUtf8Length];
};
extern const std::array<GlyphUtf8, 256> glyphUtf8;

/// Writes the UTF-8 form of `glyph` to `out` (room for MaxGlyphUtf8Length
/// bytes) and returns its length.
inline int EncodeGlyphUtf8(std::uint8_t glyph, char* out) {
  const GlyphUtf8& form = glyphUtf8[glyph];
  out[0] = form.bytes[0];
  out[1] = form.bytes[1];
  out[2] = form.bytes[2];
  return form.length;
}

/// Longest UTF-8 form of any character, in bytes.
inline constexpr int MaxUtf8Length = 4;

/// Writes the UTF-8 form of `codePoint` to `out` (room for MaxUtf8Length
/// bytes; MaxGlyphUtf8Length for a glyph, which lies in the Basic
/// Multilingual Plane) and returns its length. The one encoder: the glyph
/// table above is made with it at compile time.
constexpr int EncodeUtf8(char32_t codePoint, char* out) {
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

/// The code page 437 byte that shows `character` (the table's other
/// direction; below 0x80 the byte is the character itself); false for a
/// character that code page 437 does not have.
bool Cp437FromUnicode(char32_t character, std::uint8_t& byte);

}  // namespace quill
