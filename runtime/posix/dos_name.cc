/*
 * Rebuilds a name one component at a time, each replaced by the entry FindEntry reports. The path
 * built so far in `resolved` is both the result and the directory searched next, and the first
 * component without a single match ends the walk.
 */
#include "runtime/posix/dos_name.h"

#include <cstring>

#include "runtime/posix/directory_names.h"

namespace quill {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool HasDriveLetter(const char* name) {
  // For an empty name the letter test fails first, so the byte after the NUL is not read.
  const char letter = AsciiLower(name[0]);
  return letter >= 'a' && letter <= 'z' && name[1] == ':';
}

DosNameResult ResolveDosName(const char* name, char* resolved, std::size_t capacity) {
  if (capacity < 2 || HasDriveLetter(name)) return {NameLook::PathMissing, 0};
  std::size_t length = 0;
  const char* at = name;
  if (IsSeparator(*at)) {
    resolved[length++] = '/';
    while (IsSeparator(*at)) ++at;
  }
  resolved[length] = '\0';
  if (*at == '\0') return {NameLook::FileMissing, 0};
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    const std::size_t componentLength = static_cast<std::size_t>(end - at);
    const bool dots = (componentLength == 1 && at[0] == '.') ||
                      (componentLength == 2 && at[0] == '.' && at[1] == '.');
    while (IsSeparator(*end)) ++end;
    const bool last = *end == '\0';
    if (length + componentLength + 1 > capacity) return {NameLook::PathMissing, 0};
    if (dots) {
      std::memcpy(resolved + length, at, componentLength);
    } else {
      int failedErrno = 0;
      // "AREAS\COMM.LST" is looked up in ".", then in "areas/", each match written right behind
      // the directory it was found in.
      switch (FindEntry(length == 0 ? "." : resolved, at, componentLength, resolved + length,
                        capacity - length, failedErrno)) {
        case NameLook::Found:
          break;
        case NameLook::FileMissing:
          // The same miss means a missing directory before the last component: "NODIR\X.LST" gives
          // PathMissing.
          return {last ? NameLook::FileMissing : NameLook::PathMissing, 0};
        case NameLook::PathMissing:
          return {NameLook::PathMissing, 0};
        case NameLook::Failed:
          return {NameLook::Failed, failedErrno};
      }
    }
    length += componentLength;
    if (!last) resolved[length++] = '/';
    resolved[length] = '\0';
    at = end;
  }
  return {NameLook::Found, 0};
}

}  // namespace quill
