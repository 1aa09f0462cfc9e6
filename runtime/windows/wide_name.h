// File names between code page 437, as the program holds them, and the UTF-16
// of the Windows wide-character functions.
#pragma once

#include <cstdint>

#include "runtime/files.h"

namespace quill {

/// A file name as CreateFileW takes it.
struct WideName {
  wchar_t text[MaxFileNameLength + 1] = {};
};

/// Converts the code page 437 bytes of `path` (at most MaxFileNameLength of
/// them, up to its NUL) to UTF-16; false when it is longer.
bool ToWideName(const char* path, WideName& name);

}  // namespace quill
