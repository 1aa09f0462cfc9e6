#include "runtime/posix/dos_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quill {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* entry, const char* component, std::size_t length) {
  if (std::strlen(entry) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (AsciiLower(entry[i]) != AsciiLower(component[i])) return false;
  }
  return true;
}

enum class EntryLook : std::uint8_t { Found, NotFound, NoDirectory, Failed };

// The one entry of `directory` that matches the component, copied to `out`;
// NotFound when none or several do. A directory that its open by name finds
// gone or no directory is NoDirectory; any other failure, of the open or of
// any read of the entries, is Failed, with the errno of the call that failed.
// The entries are read with getdents64 itself: readdir takes its ENOENT for
// the end of the directory, and a read cut short would then seem complete.
EntryLook FindEntry(const char* directory, const char* component, std::size_t length, char* out,
                    std::size_t room, int& failedErrno) {
  const int listing = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (listing < 0) {
    failedErrno = errno;
    return failedErrno == ENOENT || failedErrno == ENOTDIR ? EntryLook::NoDirectory
                                                           : EntryLook::Failed;
  }
  int matches = 0;
  char found[256] = {};
  alignas(dirent64) char block[8192];
  failedErrno = 0;
  for (;;) {
    const ssize_t filled = getdents64(listing, block, sizeof block);
    if (filled == 0) break;
    if (filled < 0) {
      if (errno == EINTR) continue;
      failedErrno = errno;
      break;
    }
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      at += entry->d_reclen;
      if (!SameIgnoringCase(entry->d_name, component, length) || length >= sizeof found) continue;
      if (++matches == 1) std::memcpy(found, entry->d_name, length);
    }
  }
  close(listing);
  if (failedErrno != 0) return EntryLook::Failed;
  if (matches != 1 || length >= room) return EntryLook::NotFound;
  std::memcpy(out, found, length);
  return EntryLook::Found;
}

}  // namespace

bool HasDriveLetter(const char* name) {
  const char letter = AsciiLower(name[0]);
  return letter >= 'a' && letter <= 'z' && name[1] == ':';
}

DosNameResult ResolveDosName(const char* name, char* resolved, std::size_t capacity) {
  if (capacity < 2 || HasDriveLetter(name)) return {DosNameLook::PathMissing, 0};
  std::size_t length = 0;
  const char* at = name;
  if (IsSeparator(*at)) {
    resolved[length++] = '/';
    while (IsSeparator(*at)) ++at;
  }
  resolved[length] = '\0';
  if (*at == '\0') return {DosNameLook::FileMissing, 0};
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    const std::size_t componentLength = static_cast<std::size_t>(end - at);
    const bool dots = (componentLength == 1 && at[0] == '.') ||
                      (componentLength == 2 && at[0] == '.' && at[1] == '.');
    while (IsSeparator(*end)) ++end;
    const bool last = *end == '\0';
    if (length + componentLength + 1 > capacity) return {DosNameLook::PathMissing, 0};
    if (dots) {
      std::memcpy(resolved + length, at, componentLength);
    } else {
      int failedErrno = 0;
      switch (FindEntry(length == 0 ? "." : resolved, at, componentLength, resolved + length,
                        capacity - length, failedErrno)) {
        case EntryLook::Found:
          break;
        case EntryLook::NotFound:
          return {last ? DosNameLook::FileMissing : DosNameLook::PathMissing, 0};
        case EntryLook::NoDirectory:
          return {DosNameLook::PathMissing, 0};
        case EntryLook::Failed:
          return {DosNameLook::LookFailed, failedErrno};
      }
    }
    length += componentLength;
    if (!last) resolved[length++] = '/';
    resolved[length] = '\0';
    at = end;
  }
  return {DosNameLook::Found, 0};
}

}  // namespace quill
