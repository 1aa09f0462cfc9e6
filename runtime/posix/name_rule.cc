/*
 * Turns the outcome of a name's attempts into yes-or-no answers and one DOS error.
 */
#include "runtime/posix/name_rule.h"

#include <cerrno>

#include "runtime/posix/errno_table.h"

namespace quill {

// ENOTDIR counts too: for a/b where a is a plain file, nothing can exist below it.
bool NameNotFound(int errnoValue) { return errnoValue == ENOENT || errnoValue == ENOTDIR; }

bool DosFormFailed(const NameAttempt& tried) {
  return tried.dosFormLooked && tried.dosForm.look == NameLook::Failed;
}

// When the DOS form was found, the last attempt's errno decides: the DOS spelling's if it
// differed, otherwise the first.
DosError MissingNameError(const NameAttempt& tried, IoDirection direction) {
  if (tried.dosFormLooked) {
    switch (tried.dosForm.look) {
      case NameLook::FileMissing:
        return DosError::FileNotFound;
      case NameLook::PathMissing:
        return DosError::PathNotFound;
      case NameLook::Failed:
        return DosErrorFromErrno(tried.dosForm.lookErrno, direction);
      case NameLook::Found:
        break;
    }
  }
  return DosErrorFromErrno(tried.errnoValue, direction);
}

}  // namespace quill
