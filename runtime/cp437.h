// Code page 437, the character set of the DOS text screen.
#pragma once

#include <cstdint>

namespace quill {

/// The Unicode code point that shows each code page 437 byte as a DOS
/// screen draws it, control bytes 0x00 to 0x1F and 0x7F included.
extern const std::uint16_t cp437ToUnicode[256];

/// Longest UTF-8 form of a code page 437 glyph, in bytes.
inline constexpr int MaxGlyphUtf8Length = 3;

/// Writes the UTF-8 form of `glyph` to `out` (room for MaxGlyphUtf8Length
/// bytes) and returns its length.
int EncodeGlyphUtf8(std::uint8_t glyph, char* out);

/// Writes the UTF-8 form of a code point of the Basic Multilingual Plane (as
/// every glyph is) to `out` (room for MaxGlyphUtf8Length bytes) and returns
/// its length.
int EncodeUtf8(char16_t codePoint, char* out);

}  // namespace quill
