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
// terminal's escape sequence (an extended key, which DOS never stores), in a
// string a terminal sends (an answer to a query, a paste tool's: dropped
// whole), or in a UTF-8 character.
enum class KeyState : std::uint8_t {
  Plain,
  Escape,           // after ESC: '[' starts a CSI, 'O' an SS3, ']' 'P' '_' '^' 'X' a string
  ControlSequence,  // CSI: parameters up to a final byte 0x40-0x7E
  SingleShift,      // SS3: one more byte
  TerminalString,   // OSC, DCS, APC, PM or SOS: up to BEL or ST (ESC '\')
  StringEscape,     // ESC inside such a string
};

struct TypedLine {
  std::uint8_t bytes[MaxTypedLine + 2] = {};
  std::uint32_t length = 0;
  std::uint32_t given = 0;  // bytes of the complete line already read
  bool complete = false;
  bool ended = false;          // Ctrl-D, or the terminal has no more to give
  bool escapeWaiting = false;  // an ESC came: whether bytes follow it is still to be seen
  KeyState keyState = KeyState::Plain;
  char32_t character = 0;      // a UTF-8 character being put together
  char32_t smallest = 0;       // the smallest character its length may stand for
  int continuationsLeft = 0;   // its bytes still to come
  bool dropCharacter = false;  // it follows an ESC (Alt held): not stored
};
TypedLine typed;

// Until the console lends its echo, keys are shown nowhere.
const KeyEcho noEcho{[](ByteView) {}, [] {}, [] {}};
const KeyEcho* keyEcho = &noEcho;

void EchoTyped(ByteView bytes) { keyEcho->show(bytes); }
void EraseTypedCell() { keyEcho->erase(); }
void EndTypedRow() { keyEcho->endRow(); }

// A key the DOS keyboard has no byte for, or none that the line shows: the
// bell, as for a full line. Nothing is shown or stored, so that the line
// holds what the screen shows, byte for byte.
void RefuseKey() { EchoTyped("\a"); }

// Only a byte that the screen shows as one glyph is stored: a control byte
// would act on the screen (or on the board's callers) instead of showing.
bool IsShownByte(std::uint8_t byte) { return byte >= 0x20 && byte != 0x7F; }

// A full line takes only Enter, an end or an erase.
void StoreKey(std::uint8_t key) {
  if (IsShownByte(key) && typed.length < MaxTypedLine) {
    typed.bytes[typed.length++] = key;
    EchoTyped(ByteView{&key, 1});
  } else {
    RefuseKey();
  }
}

// A key below 0x80: the line's editing keys, or a byte to store. Every other
// control key (Tab, Escape, Ctrl-G, ...) rings the bell and is not stored.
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
      // Every stored byte is one glyph: one erase takes it all.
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

// A character beyond ASCII: stored as its code page 437 byte, refused when
// it is no character (a surrogate), code page 437 has none, or only a
// control byte (0x0D is ♪, but stored it would end a line the screen does
// not end). `wellFormed` is false for an overlong UTF-8 form.
void TakeCharacter(char32_t character, bool wellFormed = true) {
  std::uint8_t byte = 0;
  wellFormed = wellFormed && character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
  if (wellFormed && Cp437FromUnicode(character, byte) && IsShownByte(byte)) {
    StoreKey(byte);
  } else {
    RefuseKey();
  }
}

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

void StartCharacter(std::uint8_t lead, bool drop) {
  typed.continuationsLeft = ContinuationsAfter(lead, typed.character, typed.smallest);
  typed.dropCharacter = drop;
  if (typed.continuationsLeft == 0 && !drop) RefuseKey();
}

bool IsControlKey(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

void TakeByte(std::uint8_t byte);

// The byte after an ESC that came with more bytes behind it.
void TakeEscaped(std::uint8_t byte) {
  typed.keyState = KeyState::Plain;
  if (IsControlKey(byte)) {
    // A lone Escape key, then a control key of its own (Enter, Ctrl-D,
    // Backspace, another Escape): the Escape is refused, the key taken.
    RefuseKey();
    TakeByte(byte);
  } else if (byte == '[') {
    typed.keyState = KeyState::ControlSequence;
  } else if (byte == 'O') {
    typed.keyState = KeyState::SingleShift;
  } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
    typed.keyState = KeyState::TerminalString;
  } else if (byte >= 0x80) {
    StartCharacter(byte, true);  // ESC and one key (Alt held): dropped, a whole character
  }
  // Anything else: Alt and a key, dropped together.
}

// A byte of a terminal string: dropped, up to its end. The keys that end a
// line or the input are never swallowed: they end the string and act.
void TakeStringByte(std::uint8_t byte) {
  if (byte == 0x07 || byte == 0x18) {
    typed.keyState = KeyState::Plain;  // BEL ends it, CAN cancels it
  } else if (byte == EscapeKey) {
    typed.keyState = KeyState::StringEscape;
  } else if (byte == '\r' || byte == '\n' || byte == EndOfInputKey || byte == EndOfTextByte) {
    typed.keyState = KeyState::Plain;
    TakeKey(byte);
  }
}

// One byte from the terminal, in the state the bytes before it left.
void TakeByte(std::uint8_t byte) {
  switch (typed.keyState) {
    case KeyState::Escape:
      TakeEscaped(byte);
      return;
    case KeyState::ControlSequence:
      if (byte >= 0x20 && byte <= 0x3F) return;  // parameters and intermediates
      typed.keyState = KeyState::Plain;
      if (byte >= 0x40 && byte <= 0x7E) return;  // the final byte
      break;                                     // broken off: the byte is a key
    case KeyState::SingleShift:
      typed.keyState = KeyState::Plain;
      if (!IsControlKey(byte)) return;
      break;  // broken off by a control key: the key acts
    case KeyState::TerminalString:
      TakeStringByte(byte);
      return;
    case KeyState::StringEscape:
      typed.keyState = KeyState::Plain;
      if (byte != '\\') TakeEscaped(byte);  // ST ends the string; else a new sequence
      return;
    case KeyState::Plain:
      break;
  }
  if (typed.continuationsLeft > 0) {
    if ((byte & 0xC0) == 0x80) {
      typed.character = (typed.character << 6) | (byte & 0x3Fu);
      if (--typed.continuationsLeft == 0 && !typed.dropCharacter) {
        TakeCharacter(typed.character, typed.character >= typed.smallest);
      }
      return;
    }
    // A character broken off; the byte is a key of its own.
    typed.continuationsLeft = 0;
    if (!typed.dropCharacter) RefuseKey();
  }
  if (byte >= 0x80) {
    StartCharacter(byte, false);
  } else if (byte == EscapeKey) {
    typed.escapeWaiting = true;  // ReadTypedInput waits for what may follow it
  } else {
    TakeKey(byte);
  }
}

// A key as the terminal gave it: a byte of its UTF-8 and sequences, or a
// whole character (a console's), which needs no decoding.
void TakeTerminalKey(const TerminalKey& key) {
  if (key.wholeCharacter && key.value >= 0x80) {
    TakeCharacter(key.value);
  } else {
    TakeByte(static_cast<std::uint8_t>(key.value));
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
    if (typed.escapeWaiting) {
      // A request that cuts the wait short is acted on first; the wait is
      // then made again.
      const FileStatus waiting = TerminalKeyWaiting(StandardInputHandle(), EscapeSequenceWaitMs);
      if (waiting == FileStatus::Interrupted) return {FileStatus::Interrupted, DosError::None, 0};
      // An ESC with the bytes of a sequence behind it, or a lone Escape key.
      typed.escapeWaiting = false;
      if (waiting == FileStatus::Done) {
        typed.keyState = KeyState::Escape;
      } else {
        RefuseKey();
      }
      continue;
    }
    TerminalKey key;
    const FileOutcome got = ReadTerminalKey(StandardInputHandle(), key);
    if (got.status != FileStatus::Done) return got;  // an interrupted read is repeated
    if (got.count == 0) {
      typed.ended = true;
      typed.complete = typed.length > 0;
      continue;
    }
    TakeTerminalKey(key);
  }
}

// Each listing read from the keyboard is a line input of its own: what ended
// the one before (Ctrl-Z, Ctrl-D) does not end it.
void KeyboardOpened() {
  typed = TypedLine{};
  BeginTypedInput();
}

}  // namespace

void SetKeyEcho(const KeyEcho* echo) { keyEcho = echo != nullptr ? echo : &noEcho; }

// While standard input is read as a text file, the terminal gives each key
// at once and echoes nothing itself; Ctrl-Z is a key, not a stop.
const InputDevice keyboard{ReadTypedInput, KeyboardOpened, EndTypedInput};

}  // namespace quill
