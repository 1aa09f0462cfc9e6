// File names as a configuration written on DOS gives them: backslashes as
// separators and letters in any case.
#pragma once

#include <cstddef>

namespace quill {

/// True when `name` starts with a drive letter ("C:"), which no directory of
/// this system stands for.
bool HasDriveLetter(const char* name);

/// The DOS reading of `name`: '\' and '/' both separate, and each component
/// is the one entry of its directory that matches it without regard to the
/// case of ASCII letters ("." and ".." are taken as they are). Writes the
/// path found to `resolved` (at most `capacity` bytes with the NUL) and
/// returns true only when every component matched exactly one entry; a name
/// with a drive letter has no such reading.
bool ResolveDosName(const char* name, char* resolved, std::size_t capacity);

}  // namespace quill
