// File names as a configuration written on DOS gives them: backslashes as
// separators and letters in any case.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/files.h"

namespace quill {

/// True when `name` starts with a drive letter ("C:"), which no directory of
/// this system stands for.
bool HasDriveLetter(const char* name);

/// What the DOS form of a name came to: Found where every component matched
/// exactly one entry; FileMissing where the directories were found and the
/// last component was not; PathMissing where a directory of the path was not
/// (or is no directory); Failed where a directory could not be read, so that
/// whether the name exists is unknown.
struct DosNameResult {
  NameLook look = NameLook::FileMissing;
  int lookErrno = 0;  // Failed: the errno of the call that failed
};

/// The DOS reading of `name`: '\' and '/' both separate, and each component
/// is the one entry of its directory that matches it without regard to the
/// case of ASCII letters ("." and ".." are taken as they are). Writes the
/// path found to `resolved` (at most `capacity` bytes with the NUL). A
/// component that no entry matches, or several do (which one the sysop meant
/// cannot be told), is not found; a name with a drive letter, or longer than
/// `capacity`, has no reading (PathMissing). A directory that cannot be read
/// is no answer: Failed, with its errno.
DosNameResult ResolveDosName(const char* name, char* resolved, std::size_t capacity);

}  // namespace quill
