#include "runtime/windows/error_table.h"

namespace quill {

namespace {

// Windows error codes by number (winerror.h), for the table below.
enum WindowsError : std::uint32_t {
  FileNotFoundCode = 2,
  PathNotFoundCode = 3,
  TooManyOpenFilesCode = 4,
  AccessDeniedCode = 5,
  WriteProtectCode = 19,
  GeneralFailureCode = 31,
  SharingViolationCode = 32,
  LockViolationCode = 33,
  HandleDiskFullCode = 39,
  DiskFullCode = 112,
  InvalidNameCode = 123,
  BadPathnameCode = 161,
  DirectoryCode = 267,  // ERROR_DIRECTORY: a directory name is invalid
  FilenameTooLongCode = 206,
  CantResolveFilenameCode = 1921,  // a loop of links
};

struct WindowsMapping {
  std::uint32_t code;
  DosError error;
};

// The codes that are no DOS numbers, as the POSIX table treats their errno
// kin; anything else is a hardware failure, as there.
constexpr WindowsMapping windowsTable[] = {
    {SharingViolationCode, DosError::AccessDenied},
    {LockViolationCode, DosError::AccessDenied},
    {HandleDiskFullCode, DosError::DiskFull},
    {DiskFullCode, DosError::DiskFull},
    {InvalidNameCode, DosError::PathNotFound},
    {BadPathnameCode, DosError::PathNotFound},
    {DirectoryCode, DosError::PathNotFound},
    {FilenameTooLongCode, DosError::PathNotFound},
    {CantResolveFilenameCode, DosError::PathNotFound},
};

}  // namespace

DosError DosErrorFromWindows(std::uint32_t code) {
  switch (code) {
    case FileNotFoundCode:
      return DosError::FileNotFound;
    case PathNotFoundCode:
      return DosError::PathNotFound;
    case TooManyOpenFilesCode:
      return DosError::TooManyOpenFiles;
    case AccessDeniedCode:
      return DosError::AccessDenied;
    default:
      break;
  }
  if (code >= WriteProtectCode && code <= GeneralFailureCode) {
    return static_cast<DosError>(ErrorNumber(DosError::WriteProtected) + (code - WriteProtectCode));
  }
  for (const WindowsMapping& mapping : windowsTable) {
    if (mapping.code == code) return mapping.error;
  }
  return DosError::HardwareFailure;
}

}  // namespace quill
