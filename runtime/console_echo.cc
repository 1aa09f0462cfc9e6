// The echo of keys typed into a listing read from the keyboard: on the
// screen as a DOS console shows them, and, while standard output is
// redirected, on the keyboard's own terminal too.
#include <cstddef>
#include <cstdint>

#include "runtime/console_state.h"
#include "runtime/cp437.h"

namespace quill {

namespace {

// The echo on the keyboard's own terminal: glyphs as UTF-8, the bell, CR
// and LF as they are.
void EchoToKeyboardTerminal(ByteView bytes) {
  OutputSink& echo = consoleState.echo;
  for (std::size_t i = 0; i < bytes.length; ++i) {
    const std::uint8_t byte = bytes.data[i];
    if (byte == '\a' || byte == '\r' || byte == '\n') {
      SinkAppend(echo, reinterpret_cast<const char*>(&byte), 1);
    } else {
      char glyph[MaxGlyphUtf8Length];
      SinkAppend(echo, glyph, static_cast<std::size_t>(EncodeGlyphUtf8(byte, glyph)));
    }
  }
  SinkFlush(echo);
}

void EchoTyped(ByteView bytes) {
  PutBytes(bytes);
  if (consoleState.mode == ConsoleMode::Terminal) ShowOnTerminal();
  if (consoleState.keyboardSession) EchoToKeyboardTerminal(bytes);
}

void EraseTypedCell() {
  EraseBackward(consoleState.screen);
  if (consoleState.mode == ConsoleMode::Terminal) ShowOnTerminal();
  if (consoleState.keyboardSession) {
    SinkAppend(consoleState.echo, "\b \b", 3);
    SinkFlush(consoleState.echo);
  }
}

void EndTypedRow() {
  if (consoleState.screen.cursorColumn > 1) EchoTyped("\r\n");
}

}  // namespace

const KeyEcho consoleEcho{EchoTyped, EraseTypedCell, EndTypedRow};

}  // namespace quill
