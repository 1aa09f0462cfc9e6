#include "runtime/windows/wide_name.h"

#include "runtime/cp437.h"

namespace quill {

bool ToWideName(const char* path, WideName& name) {
  std::size_t length = 0;
  for (; path[length] != '\0'; ++length) {
    if (length == MaxFileNameLength) return false;
    const auto byte = static_cast<std::uint8_t>(path[length]);
    // Below 0x80 the bytes are ASCII, control bytes included (the screen's
    // glyphs for those are no characters of a name).
    name.text[length] = static_cast<wchar_t>(byte < 0x80 ? byte : cp437ToUnicode[byte]);
  }
  name.text[length] = L'\0';
  return true;
}

}  // namespace quill
