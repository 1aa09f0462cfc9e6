// UTF-16 as the console gives characters: a character beyond the Basic
// Multilingual Plane comes as two halves, a lead and a trail surrogate.
#pragma once

namespace quill {

inline bool IsLeadSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsTrailSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// The character that a lead and a trail surrogate stand for together.
inline char32_t FromSurrogates(char32_t lead, char32_t trail) {
  return 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
}

}  // namespace quill
