#include "runtime/posix/dos_name.h"

#include <dirent.h>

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

// The one entry of `directory` that matches the component, copied to `out`;
// false when none or several do (several: which one the sysop meant cannot
// be told).
bool FindEntry(const char* directory, const char* component, std::size_t length, char* out,
               std::size_t room) {
  DIR* listing = opendir(directory);
  if (listing == nullptr) return false;
  int matches = 0;
  char found[256] = {};
  while (const dirent* entry = readdir(listing)) {
    if (!SameIgnoringCase(entry->d_name, component, length) || length >= sizeof found) continue;
    if (++matches == 1) std::memcpy(found, entry->d_name, length);
  }
  closedir(listing);
  if (matches != 1 || length >= room) return false;
  std::memcpy(out, found, length);
  return true;
}

}  // namespace

bool HasDriveLetter(const char* name) {
  const char letter = AsciiLower(name[0]);
  return letter >= 'a' && letter <= 'z' && name[1] == ':';
}

bool ResolveDosName(const char* name, char* resolved, std::size_t capacity) {
  if (capacity < 2 || HasDriveLetter(name)) return false;
  std::size_t length = 0;
  const char* at = name;
  if (IsSeparator(*at)) {
    resolved[length++] = '/';
    while (IsSeparator(*at)) ++at;
  }
  resolved[length] = '\0';
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    const std::size_t componentLength = static_cast<std::size_t>(end - at);
    const bool dots = (componentLength == 1 && at[0] == '.') ||
                      (componentLength == 2 && at[0] == '.' && at[1] == '.');
    if (length + componentLength + 1 > capacity) return false;
    if (dots) {
      std::memcpy(resolved + length, at, componentLength);
    } else if (!FindEntry(length == 0 ? "." : resolved, at, componentLength, resolved + length,
                          capacity - length)) {
      return false;
    }
    length += componentLength;
    while (IsSeparator(*end)) ++end;
    if (*end != '\0') resolved[length++] = '/';
    resolved[length] = '\0';
    at = end;
  }
  return length > 0;
}

}  // namespace quill
