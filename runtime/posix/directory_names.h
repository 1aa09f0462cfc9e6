// The names in a directory, as the DOS reading of a name looks them up:
// each directory read once a run, however many names it serves, and read
// again only when it changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/files.h"

namespace quill {

/// The ASCII letters in lower case, every other byte as it is: how the DOS
/// reading compares names.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The one entry of `directory` whose name matches the `length` bytes of
/// `component` without regard to the case of ASCII letters, copied to `out`
/// (room for `room` bytes): Found. FileMissing where none or several match
/// (which one was meant cannot be told); PathMissing where the directory
/// named is a file (ENOTDIR) or a link to nothing; Failed, with the errno of
/// the call that failed, on any other failure of the open or of a read: no
/// answer either way. The directory's names are kept after a complete read (as far as
/// the room for them goes), known by the directory's identity and the times
/// of its last change: a directory changed since is read again.
NameLook FindEntry(const char* directory, const char* component, std::size_t length, char* out,
                   std::size_t room, int& failedErrno);

/// Whether `path` (a slash at its end or not) is a symbolic link whose
/// target is missing; a look that fails does not know it to be one.
bool IsDanglingLink(const char* path);

/// Forgets every directory's names: the program made a file (a change that
/// the directory's times may not tell, when they tick more coarsely than
/// the changes come).
void ForgetDirectoryNames();

}  // namespace quill
