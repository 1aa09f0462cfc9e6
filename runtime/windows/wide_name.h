// File names between code page 437, as the program holds them, and the UTF-16
// of the Windows wide-character functions.
#pragma once

#include <cstdint>

#include "runtime/files.h"

namespace quill {

/// Room for the longest full path a name can stand for in this program: a
/// current directory within Windows' MAX_PATH, a name of MaxFileNameLength
/// and the \\?\UNC\ prefix.
inline constexpr std::size_t MaxWidePathLength = 400;

/// A file name as CreateFileW takes it.
struct WideName {
  wchar_t text[MaxWidePathLength + 1] = {};
};

/// Converts the code page 437 bytes of `path` (at most MaxFileNameLength of
/// them, up to its NUL) to UTF-16; false when it is longer. Where the full
/// path that the name stands for reaches Windows' MAX_PATH (a board deep in
/// the tree), the name is that full path with the \\?\ prefix, which lifts
/// the limit on every Windows version; any other name stays as written, so
/// that Windows reads it as it reads any (device names, trailing dots).
bool ToWideName(const char* path, WideName& name);

}  // namespace quill
