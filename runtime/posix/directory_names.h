// The names in a directory, as the DOS reading of a name looks them up:
// each directory read once a run, however many names it serves, and read
// again only when it changed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill {

/// The ASCII letters in lower case, every other byte as it is: how the DOS
/// reading compares names.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

enum class EntryLook : std::uint8_t {
  Found,        // exactly one entry matches: its name is in `out`
  NotFound,     // none or several do (which one was meant cannot be told)
  NoDirectory,  // the directory named is a file (ENOTDIR): no such directory
  Failed,       // any other failure, of the open or of a read: no answer either way
};

/// The one entry of `directory` whose name matches the `length` bytes of
/// `component` without regard to the case of ASCII letters, copied to `out`
/// (room for `room` bytes). Failed comes with the errno of the call that
/// failed. The directory's names are kept after a complete read (as far as
/// the room for them goes), known by the directory's identity and the times
/// of its last change: a directory changed since is read again.
EntryLook FindEntry(const char* directory, const char* component, std::size_t length, char* out,
                    std::size_t room, int& failedErrno);

/// Forgets every directory's names: the program made a file (a change that
/// the directory's times may not tell, when they tick more coarsely than
/// the changes come).
void ForgetDirectoryNames();

}  // namespace quill
