#include "runtime/keyboard.h"

#include <cstring>

#include "runtime/cp437.h"
#include "runtime/key_decoder.h"
#include "runtime/terminal.h"

namespace quill {

namespace {

constexpr std::uint32_t MaxTypedLine = 126;   // as DOS: 127 bytes with the CR
constexpr std::uint8_t EndOfInputKey = 0x04;  // Ctrl-D
// How long the bytes of a cursor or function key's sequence may trail its
// ESC: a terminal sends them at once, and a lone Escape key has none.
constexpr int EscapeSequenceWaitMs = 100;

struct TypedLine {
  std::uint8_t bytes[MaxTypedLine + 2] = {};
  std::uint32_t length = 0;
  std::uint32_t given = 0;  // bytes of the complete line already read
  bool complete = false;
  bool ended = false;  // Ctrl-D, or the terminal has no more to give
  KeyDecoder decoder;  // the terminal's bytes on their way to keys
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
// not end).
void TakeCharacter(char32_t character) {
  std::uint8_t byte = 0;
  if (IsCharacter(character) && Cp437FromUnicode(character, byte) && IsShownByte(byte)) {
    StoreKey(byte);
  } else {
    RefuseKey();
  }
}

void TakeDecoded(const DecodedKeys& decoded) {
  for (int i = 0; i < decoded.count; ++i) {
    const DecodedKey& key = decoded.keys[i];
    switch (key.kind) {
      case KeyKind::Byte:
        TakeKey(static_cast<std::uint8_t>(key.value));
        break;
      case KeyKind::Character:
        TakeCharacter(key.value);
        break;
      case KeyKind::Refused:
        RefuseKey();
        break;
    }
  }
}

// A key as the terminal gave it: a byte of its UTF-8 and sequences, or a
// whole character (a console's), which needs no decoding.
void TakeTerminalKey(const TerminalKey& key) {
  if (key.wholeCharacter && key.value >= 0x80) {
    TakeCharacter(key.value);
  } else {
    TakeDecoded(DecodeKeyByte(typed.decoder, static_cast<std::uint8_t>(key.value)));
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
    if (typed.decoder.escapeWaiting) {
      // A request that cuts the wait short is acted on first; the wait is
      // then made again.
      const FileStatus waiting = TerminalKeyWaiting(StandardInputHandle(), EscapeSequenceWaitMs);
      if (waiting == FileStatus::Interrupted) return {FileStatus::Interrupted, DosError::None, 0};
      // An ESC with the bytes of a sequence behind it, or a lone Escape key.
      TakeDecoded(EndEscape(typed.decoder, waiting == FileStatus::Done));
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
