#include "runtime/key_decoder.h"

namespace quill {

namespace {

constexpr std::uint8_t EscapeKey = 0x1B;
constexpr std::uint8_t EndOfInputKey = 0x04;  // Ctrl-D
constexpr std::uint8_t EndOfTextKey = 0x1A;   // Ctrl-Z

void Emit(DecodedKeys& out, KeyKind kind, char32_t value = 0) {
  if (out.count < 2) out.keys[out.count++] = DecodedKey{kind, value};
}

void Refuse(DecodedKeys& out) { Emit(out, KeyKind::Refused); }

bool IsControlKey(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// A byte that starts a UTF-8 character of more than one byte: how many
// follow it, 0 for a byte that starts none; `smallest` is the least
// character of that length (a smaller one is an overlong form, no character).
int ContinuationsAfter(std::uint8_t lead, char32_t& bits, char32_t& smallest) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    bits = lead & 0x1F;
    smallest = 0x80;
    return 1;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    bits = lead & 0x0F;
    smallest = 0x800;
    return 2;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    bits = lead & 0x07;
    smallest = 0x10000;
    return 3;
  }
  return 0;
}

void StartCharacter(KeyDecoder& decoder, std::uint8_t lead, bool drop, DecodedKeys& out) {
  decoder.continuationsLeft = ContinuationsAfter(lead, decoder.character, decoder.smallest);
  decoder.dropCharacter = drop;
  if (decoder.continuationsLeft == 0 && !drop) Refuse(out);
}

void TakePlain(KeyDecoder& decoder, std::uint8_t byte, DecodedKeys& out);

// The byte after an ESC that came with more bytes behind it.
void TakeEscaped(KeyDecoder& decoder, std::uint8_t byte, DecodedKeys& out) {
  decoder.state = KeyState::Plain;
  if (IsControlKey(byte)) {
    // A lone Escape key, then a control key of its own (Enter, Ctrl-D,
    // Backspace, another Escape): the Escape is refused, the key taken.
    Refuse(out);
    TakePlain(decoder, byte, out);
  } else if (byte == '[') {
    decoder.state = KeyState::ControlSequence;
  } else if (byte == 'O') {
    decoder.state = KeyState::SingleShift;
  } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
    decoder.state = KeyState::TerminalString;
  } else if (byte >= 0x80) {
    StartCharacter(decoder, byte, true, out);  // ESC and one key (Alt held): a whole character
  }
  // Anything else: Alt and a key, dropped together.
}

// A byte of a terminal string: dropped, up to its end. The keys that end a
// line or the input are never swallowed: they end the string and act.
void TakeStringByte(KeyDecoder& decoder, std::uint8_t byte, DecodedKeys& out) {
  if (byte == 0x07 || byte == 0x18) {
    decoder.state = KeyState::Plain;  // BEL ends it, CAN cancels it
  } else if (byte == EscapeKey) {
    decoder.state = KeyState::StringEscape;
  } else if (byte == '\r' || byte == '\n' || byte == EndOfInputKey || byte == EndOfTextKey) {
    decoder.state = KeyState::Plain;
    Emit(out, KeyKind::Byte, byte);
  }
}

// A byte outside any sequence: part of a UTF-8 character, the start of
// one, an ESC, or a key of its own.
void TakePlain(KeyDecoder& decoder, std::uint8_t byte, DecodedKeys& out) {
  if (decoder.continuationsLeft > 0) {
    if ((byte & 0xC0) == 0x80) {
      decoder.character = (decoder.character << 6) | (byte & 0x3Fu);
      if (--decoder.continuationsLeft == 0 && !decoder.dropCharacter) {
        const char32_t character = decoder.character;
        if (character >= decoder.smallest && IsCharacter(character)) {
          Emit(out, KeyKind::Character, character);
        } else {
          Refuse(out);  // an overlong form or a surrogate: no character
        }
      }
      return;
    }
    // A character broken off; the byte is a key of its own.
    decoder.continuationsLeft = 0;
    if (!decoder.dropCharacter) Refuse(out);
  }
  if (byte >= 0x80) {
    StartCharacter(decoder, byte, false, out);
  } else if (byte == EscapeKey) {
    decoder.escapeWaiting = true;
  } else {
    Emit(out, KeyKind::Byte, byte);
  }
}

}  // namespace

DecodedKeys DecodeKeyByte(KeyDecoder& decoder, std::uint8_t byte) {
  DecodedKeys out;
  switch (decoder.state) {
    case KeyState::Escape:
      TakeEscaped(decoder, byte, out);
      return out;
    case KeyState::ControlSequence:
      if (byte >= 0x20 && byte <= 0x3F) return out;  // parameters and intermediates
      decoder.state = KeyState::Plain;
      if (byte >= 0x40 && byte <= 0x7E) return out;  // the final byte
      break;                                         // broken off: the byte is a key
    case KeyState::SingleShift:
      decoder.state = KeyState::Plain;
      if (!IsControlKey(byte)) return out;
      break;  // broken off by a control key: the key acts
    case KeyState::TerminalString:
      TakeStringByte(decoder, byte, out);
      return out;
    case KeyState::StringEscape:
      decoder.state = KeyState::Plain;
      if (byte != '\\') TakeEscaped(decoder, byte, out);  // ST ends the string; else a new one
      return out;
    case KeyState::Plain:
      break;
  }
  TakePlain(decoder, byte, out);
  return out;
}

DecodedKeys EndEscape(KeyDecoder& decoder, bool followed) {
  DecodedKeys out;
  decoder.escapeWaiting = false;
  if (followed) {
    decoder.state = KeyState::Escape;
  } else {
    Refuse(out);
  }
  return out;
}

}  // namespace quill
