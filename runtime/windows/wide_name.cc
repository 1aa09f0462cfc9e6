#include "runtime/windows/wide_name.h"

#include <windows.h>

#include <cwchar>

#include "runtime/cp437.h"

namespace quill {

namespace {

// From this length on a full path is past what CreateFileW takes without
// the prefix (MAX_PATH with its NUL; 248 for a directory).
constexpr DWORD LongPathLength = 248;

// Puts `prefix` and then `rest` into `name`; false when they do not fit.
bool PutPrefixed(const wchar_t* prefix, const wchar_t* rest, WideName& name) {
  const std::size_t prefixLength = std::wcslen(prefix);
  const std::size_t restLength = std::wcslen(rest);
  if (prefixLength + restLength > MaxWidePathLength) return false;
  std::wmemcpy(name.text, prefix, prefixLength);
  std::wmemcpy(name.text + prefixLength, rest, restLength + 1);
  return true;
}

// The \\?\ form of a name whose full path is too long for MAX_PATH; the
// name as it is otherwise, and where the full path cannot be had.
bool LiftPathLimit(WideName& name) {
  wchar_t full[MaxWidePathLength + 1];
  const DWORD length = GetFullPathNameW(name.text, MaxWidePathLength + 1, full, nullptr);
  if (length < LongPathLength) return true;
  if (length > MaxWidePathLength) return false;
  // Already a device or a literal path: Windows takes it as it is.
  if (std::wcsncmp(full, L"\\\\?\\", 4) == 0 || std::wcsncmp(full, L"\\\\.\\", 4) == 0) {
    return true;
  }
  if (std::wcsncmp(full, L"\\\\", 2) == 0) return PutPrefixed(L"\\\\?\\UNC\\", full + 2, name);
  return PutPrefixed(L"\\\\?\\", full, name);
}

}  // namespace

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
  return LiftPathLimit(name);
}

}  // namespace quill
