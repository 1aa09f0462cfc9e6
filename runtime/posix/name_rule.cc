#include "runtime/posix/name_rule.h"

#include <sys/stat.h>

#include <cerrno>

#include "runtime/posix/errno_table.h"

namespace quill {

bool NameNotFound(int errnoValue) { return errnoValue == ENOENT || errnoValue == ENOTDIR; }

bool IsLink(const char* path) {
  struct stat status {};
  return lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

bool ReadingFailed(const NameAttempt& tried) {
  return tried.readingMade && tried.reading.look == DosNameLook::LookFailed;
}

DosError MissingNameError(const NameAttempt& tried, IoDirection direction) {
  if (tried.readingMade) {
    switch (tried.reading.look) {
      case DosNameLook::FileMissing:
        return DosError::FileNotFound;
      case DosNameLook::PathMissing:
        return DosError::PathNotFound;
      case DosNameLook::LookFailed:
        return DosErrorFromErrno(tried.reading.lookErrno, direction);
      case DosNameLook::Found:
        break;
    }
  }
  return DosErrorFromErrno(tried.errnoValue, direction);
}

}  // namespace quill
