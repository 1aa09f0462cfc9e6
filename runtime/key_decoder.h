// The terminal's keyboard language: the bytes a terminal sends for the keys
// typed at it (UTF-8 characters, escape sequences of cursor and function
// keys, Alt held as an ESC before a key, strings a terminal sends on its
// own) decoded into the keys the DOS line input takes. It knows nothing of
// lines, screens or files.
#pragma once

#include <cstdint>

namespace quill {

enum class KeyKind : std::uint8_t {
  Byte,       // a key below 0x80: ASCII or a control key (Enter, Ctrl-Z, Escape...)
  Character,  // a character beyond ASCII, as its code point
  Refused,    // a key that gives no character: a lone Escape, broken UTF-8
};

struct DecodedKey {
  KeyKind kind = KeyKind::Byte;
  char32_t value = 0;
  bool operator==(const DecodedKey&) const = default;
};

/// Where the bytes from the terminal stand between two of them.
enum class KeyState : std::uint8_t {
  Plain,
  Escape,           // after ESC: '[' starts a CSI, 'O' an SS3, ']' 'P' '_' '^' 'X' a string
  ControlSequence,  // CSI: parameters up to a final byte 0x40-0x7E
  SingleShift,      // SS3: one more byte
  TerminalString,   // OSC, DCS, APC, PM or SOS: up to BEL or ST (ESC '\')
  StringEscape,     // ESC inside such a string
};

/// What the bytes so far leave to come. A value type: a fresh one starts a
/// fresh input.
struct KeyDecoder {
  KeyState state = KeyState::Plain;
  /// An ESC came last: whether bytes of a sequence follow it is for the
  /// reader to tell (EndEscape), by waiting a moment for them.
  bool escapeWaiting = false;
  char32_t character = 0;      // a UTF-8 character being put together
  char32_t smallest = 0;       // the least character its length may stand for
  int continuationsLeft = 0;   // its bytes still to come
  bool dropCharacter = false;  // it follows an ESC (Alt held): not a key
};

/// The keys one call completes: at most two (a key refused, then the byte
/// that showed it was one, taken as a key of its own).
struct DecodedKeys {
  int count = 0;
  DecodedKey keys[2];
};

/// Decodes `byte`, the next from the terminal. Cursor and function keys,
/// Alt and a key, and a terminal's strings give no key; the keys that end a
/// line or the input (CR, LF, Ctrl-D, Ctrl-Z) are never swallowed by a
/// string that did not end.
DecodedKeys DecodeKeyByte(KeyDecoder& decoder, std::uint8_t byte);

/// Ends the wait after an ESC: `followed` when bytes came behind it (a
/// sequence), else it was the Escape key alone, which is refused.
DecodedKeys EndEscape(KeyDecoder& decoder, bool followed);

/// Whether `codePoint` is a character at all (not a surrogate, not past
/// U+10FFFF).
inline bool IsCharacter(char32_t codePoint) {
  return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

}  // namespace quill
