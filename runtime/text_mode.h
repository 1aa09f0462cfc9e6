// The DOS colour text mode: its size, its normal attribute and its colour
// numbers. A bottom layer: the seams take their defaults from it, the screen
// model its shape.
#pragma once

#include <cstdint>

namespace quill {

inline constexpr int ScreenColumns = 80;
inline constexpr int MaxScreenRows = 200;
inline constexpr int DefaultScreenRows = 25;

/// Light grey on black: the normal attribute of a DOS screen.
inline constexpr std::uint8_t LightGreyOnBlack = 0x07;

/// The parts of an attribute byte: bit 7 blinks, bits 4-6 are the
/// background, bits 0-3 the foreground.
inline constexpr std::uint8_t BlinkBit = 0x80;
inline constexpr std::uint8_t BackgroundBits = 0x70;

/// The ANSI colour number of each DOS colour 0-7: DOS counts blue, green,
/// cyan, red; ANSI red, green, yellow, blue. The same table, read the other
/// way, turns an ANSI colour back into DOS's (the permutation is its own
/// inverse).
inline constexpr int AnsiFromDosColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace quill
