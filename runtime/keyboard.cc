#include "runtime/keyboard.h"

#include <cstring>

#include "runtime/cp437.h"
#include "runtime/terminal.h"

namespace quill {

namespace {

constexpr std::uint32_t MaxTypedLine = 126;   // as DOS: 127 bytes with the CR
constexpr std::uint8_t EndOfInputKey = 0x04;  // Ctrl-D
constexpr std::uint8_t EscapeKey = 0x1B;
// How long the bytes of a cursor or function key's sequence may trail its
// ESC: a terminal sends them at once, and a lone Escape key has none.
constexpr int EscapeSequenceWaitMs = 100;

// Where the bytes from the terminal stand: in a key of their own, in a
// terminal's escape sequence (an extended key, which DOS never stores), or
// in a UTF-8 character.
enum class KeyState : std::uint8_t {
  Plain,
  Escape,           // after ESC: '[' starts a CSI, 'O' an SS3, else one key
  ControlSequence,  // CSI: parameters up to a final byte 0x40-0x7E
  SingleShift,      // SS3: one more byte
};

struct TypedLine {
  std::uint8_t bytes[MaxTypedLine + 2] = {};
  std::uint32_t length = 0;
  std::uint32_t given = 0;  // bytes of the complete line already read
  bool complete = false;
  bool ended = false;  // Ctrl-D, or the terminal has no more to give
  KeyState keyState = KeyState::Plain;
  char32_t character = 0;      // a UTF-8 character being put together
  int continuationsLeft = 0;   // its bytes still to come
  bool dropCharacter = false;  // it follows an ESC (Alt held): not stored
};
TypedLine typed;

// A key the DOS keyboard has no byte for: the bell, as for a full line.
void RefuseKey() { EchoTyped("\a"); }

void StoreKey(std::uint8_t key) {
  if (typed.length < MaxTypedLine) {
    typed.bytes[typed.length++] = key;
    EchoTyped(ByteView{&key, 1});
  } else {
    RefuseKey();  // the line is full: only Enter, an end or an erase is taken
  }
}

// A key below 0x80: the line's editing keys, or a byte to store.
void TakeKey(std::uint8_t key) {
  switch (key) {
    case '\r':
    case '\n':
      typed.bytes[typed.length++] = '\r';
      typed.bytes[typed.length++] = '\n';
      typed.complete = true;
      EchoTyped("\r\n");
      break;
    case EndOfTextByte:
      typed.bytes[typed.length++] = EndOfTextByte;
      typed.complete = true;
      EndTypedRow();
      break;
    case EndOfInputKey:
      typed.ended = true;
      typed.complete = typed.length > 0;
      EndTypedRow();
      break;
    case 0x08:
    case 0x7F:
      // Every stored byte is one character: one erase takes it all.
      if (typed.length > 0) {
        --typed.length;
        EraseTypedCell();
      }
      break;
    default:
      StoreKey(key);
      break;
  }
}

// A character of two or more UTF-8 bytes: stored as its code page 437 byte
// (even one that looks like a control byte: it is a glyph here), refused
// when code page 437 has none.
void TakeCharacter(char32_t character) {
  std::uint8_t byte = 0;
  if (character >= 0x80 && Cp437FromUnicode(character, byte)) {
    StoreKey(byte);
  } else {
    RefuseKey();
  }
}

// A byte that starts a UTF-8 character of more than one byte: how many
// follow it, 0 for a byte that starts none.
int ContinuationsAfter(std::uint8_t lead, char32_t& bits) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    bits = lead & 0x1F;
    return 1;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    bits = lead & 0x0F;
    return 2;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    bits = lead & 0x07;
    return 3;
  }
  return 0;
}

void StartCharacter(std::uint8_t lead, bool drop) {
  typed.continuationsLeft = ContinuationsAfter(lead, typed.character);
  typed.dropCharacter = drop;
  if (typed.continuationsLeft == 0 && !drop) RefuseKey();
}

// One byte from the terminal, in the state the bytes before it left.
void TakeByte(std::uint8_t byte) {
  switch (typed.keyState) {
    case KeyState::Escape:
      typed.keyState = byte == '['   ? KeyState::ControlSequence
                       : byte == 'O' ? KeyState::SingleShift
                                     : KeyState::Plain;
      // ESC and one key (Alt held) are dropped together, a whole character.
      if (typed.keyState == KeyState::Plain && byte >= 0x80) StartCharacter(byte, true);
      return;
    case KeyState::ControlSequence:
      if (byte >= 0x20 && byte <= 0x3F) return;  // parameters and intermediates
      typed.keyState = KeyState::Plain;
      if (byte >= 0x40 && byte <= 0x7E) return;  // the final byte
      break;                                     // broken off: the byte is a key
    case KeyState::SingleShift:
      typed.keyState = KeyState::Plain;
      return;
    case KeyState::Plain:
      break;
  }
  if (typed.continuationsLeft > 0) {
    if ((byte & 0xC0) == 0x80) {
      typed.character = (typed.character << 6) | (byte & 0x3Fu);
      if (--typed.continuationsLeft == 0 && !typed.dropCharacter) TakeCharacter(typed.character);
      return;
    }
    // A character broken off; the byte is a key of its own.
    typed.continuationsLeft = 0;
    if (!typed.dropCharacter) RefuseKey();
  }
  if (byte >= 0x80) {
    StartCharacter(byte, false);
  } else if (byte == EscapeKey && TerminalKeyWaiting(StandardInputHandle(), EscapeSequenceWaitMs)) {
    typed.keyState = KeyState::Escape;
  } else {
    TakeKey(byte);  // a lone Escape key is stored as DOS stores it
  }
}

FileOutcome ReadTypedInput(std::uint8_t* bytes, std::uint32_t capacity) {
  for (;;) {
    if (typed.complete) {
      const std::uint32_t left = typed.length - typed.given;
      const std::uint32_t count = left < capacity ? left : capacity;
      std::memcpy(bytes, typed.bytes + typed.given, count);
      typed.given += count;
      if (typed.given == typed.length) {
        typed.length = 0;
        typed.given = 0;
        typed.complete = false;
      }
      return {FileStatus::Done, DosError::None, count};
    }
    if (typed.ended) return {};
    std::uint8_t byte = 0;
    const FileOutcome got = ReadTerminalKey(StandardInputHandle(), byte);
    if (got.status != FileStatus::Done) return got;  // an interrupted read is repeated
    if (got.count == 0) {
      typed.ended = true;
      typed.complete = typed.length > 0;
      continue;
    }
    TakeByte(byte);
  }
}

// Each listing read from the keyboard is a line input of its own: what ended
// the one before (Ctrl-Z, Ctrl-D) does not end it.
void KeyboardOpened() {
  typed = TypedLine{};
  BeginTypedInput();
}

}  // namespace

// While standard input is read as a text file, the terminal gives each key
// at once and echoes nothing itself; Ctrl-Z is a key, not a stop.
const InputDevice keyboard{ReadTypedInput, KeyboardOpened, EndTypedInput};

}  // namespace quill
