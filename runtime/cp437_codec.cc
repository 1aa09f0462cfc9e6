// Code page 437 from Unicode: the table's other direction.
#include "runtime/cp437.h"

namespace quill {

// ASCII is answered before the table, which holds glyphs for the control bytes: 0x0D stays 0x0D,
// yet ♪ gives 0x0D too, so callers that store the byte must refuse control bytes themselves. The
// lowest matching byte wins, and `byte` is untouched on false.
bool Cp437FromUnicode(char32_t character, std::uint8_t& byte) {
  if (character < 0x80) {
    byte = static_cast<std::uint8_t>(character);
    return true;
  }
  for (int candidate = 0; candidate <= 0xFF; ++candidate) {
    if (cp437ToUnicode[candidate] == character) {
      byte = static_cast<std::uint8_t>(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace quill
