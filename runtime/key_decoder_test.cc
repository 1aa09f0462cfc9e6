/*
 * Runs byte strings through the key decoder and compares the keys that come out with those each
 * table row expects. The test plays the part of the terminal's reader: it hands over one byte at a
 * time and, whenever the decoder holds an ESC, calls EndEscape before anything else. Keys gather
 * in order across all calls, so a row checks both what is decoded and what is silently dropped.
 */
#include "runtime/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quill {

// (Found by the test's messages beside DecodedKey, in its own namespace.)
void PrintTo(const DecodedKey& key, std::ostream* out);
void PrintTo(const DecodedKey& key, std::ostream* out) {
  // Indexed by the kind's number, so the names must stand in the order of KeyKind.
  const char* kinds[] = {"Byte", "Character", "Refused"};
  *out << kinds[static_cast<int>(key.kind)] << "(0x" << std::hex
       << static_cast<std::uint32_t>(key.value) << ")";
}

namespace {

DecodedKey Byte(char32_t value) { return {KeyKind::Byte, value}; }
DecodedKey Character(char32_t value) { return {KeyKind::Character, value}; }
// Equality compares the value too, and the decoder gives a refused key the value 0.
const DecodedKey Refused{KeyKind::Refused, 0};

struct DecoderCase {
  const char* name;
  // A hex escape takes in every hex digit after it, so the text behind one must not start with 0-9
  // or a-f.
  std::string bytes;  // from the terminal; a '~' after an ESC: nothing followed it
  std::vector<DecodedKey> keys;
};

// What the terminal's bytes come to, one case a row. After an ESC the
// reader waits for more: a byte there is taken as having followed it, '~'
// as the wait ending with nothing.
const DecoderCase decoderCases[] = {
    {"plain keys", "ab\r", {Byte('a'), Byte('b'), Byte('\r')}},
    {"control keys are keys",
     "\x04\x1a\x08\x7f\t",
     {Byte(4), Byte(0x1a), Byte(8), Byte(0x7f), Byte('\t')}},
    {"two-byte UTF-8", "caf\xc3\xa9", {Byte('c'), Byte('a'), Byte('f'), Character(0xe9)}},
    {"three-byte UTF-8", "\xe2\x95\x90", {Character(0x2550)}},
    {"four-byte UTF-8", "\xf0\x9f\x98\x80", {Character(0x1f600)}},
    {"an overlong form is no character", "\xe0\x83\xa9", {Refused}},
    {"a surrogate is no character", "\xed\xa0\x80", {Refused}},
    {"a lone continuation byte", "\x80x", {Refused, Byte('x')}},
    {"a character broken off by a key", "\xc3x", {Refused, Byte('x')}},
    {"a character broken off by the next one's lead byte",
     "\xe2\x95\xc3\xa9",
     {Refused, Character(0xe9)}},
    {"a byte that starts nothing", "\xff\xc0", {Refused, Refused}},
    {"a lone Escape key", "\x1b~a", {Refused, Byte('a')}},
    {"cursor keys, CSI", "a\x1b[A\x1b[1;5Cb", {Byte('a'), Byte('b')}},
    {"function keys, SS3", "\x1bOP\x1bOQz", {Byte('z')}},
    {"a CSI broken off by Enter", "\x1b[12\r", {Byte('\r')}},
    {"an SS3 broken off by Ctrl-D", "\x1bO\x04", {Byte(4)}},
    {"Alt and a key", "\x1bxy", {Byte('y')}},
    {"Alt and a character", "\x1b\xc3\xa9z", {Byte('z')}},
    {"Escape then Enter at once", "\x1b\r", {Refused, Byte('\r')}},
    {"Escape then Escape", "\x1b\x1b~", {Refused, Refused}},
    {"OSC ended by BEL", "\x1b]2;title\x07ok", {Byte('o'), Byte('k')}},
    {"DCS ended by ST", "\x1bPq#0\x1b\\ok", {Byte('o'), Byte('k')}},
    {"a string cancelled by CAN", "\x1b_x\x18k", {Byte('k')}},
    {"a string never ended keeps Enter and the ends",
     "\x1b]2;t\r\x1b]x\x04\x1b]y\x1a\x1b]z\n",
     {Byte('\r'), Byte(4), Byte(0x1a), Byte('\n')}},
    {"ESC in a string starts a new sequence", "\x1b]x\x1b[Bq", {Byte('q')}},
    {"the house glyph's byte is a key", "\x7f", {Byte(0x7f)}},
};

void PrintTo(const DecoderCase& c, std::ostream* out) { *out << c.name; }

class KeyDecoding : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(KeyDecoding, GivesTheKeysTyped) {
  const DecoderCase& c = GetParam();
  // Fresh for each row: no half-read sequence passes from one case to the next.
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  const auto take = [&keys](const DecodedKeys& decoded) {
    for (int i = 0; i < decoded.count; ++i) keys.push_back(decoded.keys[i]);
  };
  for (std::size_t i = 0; i < c.bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(c.bytes[i]);
    if (decoder.escapeWaiting) {
      const bool followed = byte != '~';
      // For ESC ESC '~' the second ESC counts as following the first: the decoder refuses the
      // first and waits again, then '~' ends that wait, giving two Refused.
      take(EndEscape(decoder, followed));
      // The marker is no typed byte, so it never reaches the decoder; a '~' met while no ESC waits
      // is decoded as an ordinary key.
      if (!followed) continue;
    }
    take(DecodeKeyByte(decoder, byte));
  }
  // A row that ends in a bare ESC would otherwise lose it unnoticed, since a waiting ESC has given
  // no key yet.
  EXPECT_FALSE(decoder.escapeWaiting) << "an Escape left waiting at the end of the case";
  EXPECT_EQ(keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoding, ::testing::ValuesIn(decoderCases));

}  // namespace
}  // namespace quill
