// The one rule for every name the program gives the system on POSIX: the
// name as it stands, and only where the system answers that no such file
// or directory exists, the name as DOS writes it (see dos_name.h). Shared
// by the opens and the looks of the files seam (files.cc).
#pragma once

#include <cstring>

#include "runtime/dos_error.h"
#include "runtime/files.h"
#include "runtime/posix/directory_names.h"
#include "runtime/posix/dos_name.h"

namespace quill {

/// Where a name led: the errno of the attempt that counted (0 when it did
/// what it was asked), and, when the system said that no file has the name
/// as it stands, how the look at its DOS form went.
struct NameAttempt {
  int errnoValue = 0;
  bool dosFormLooked = false;
  DosNameResult dosForm;  // when dosFormLooked
  // The system said the name is not there, and its directory holds it,
  // spelt as it stands: two answers that disagree (a look cached on a
  // network share, a name renamed away and back meanwhile) are no answer.
  bool contradicted = false;
};

/// Whether the system's errno for a name means that no such file or
/// directory exists.
bool NameNotFound(int errnoValue);

/// The one rule for every name the program gives the system: `attempt` (an
/// open or a look, which answers 0 or an errno) on the name as it stands, and
/// only when the system answers that no such file or directory exists, on
/// the name as DOS writes it (a board moved from DOS has its files under
/// names in capitals), when that form finds a file of another name.
template <typename Attempt>
NameAttempt AsGivenElseAsDosWritesIt(const char* path, Attempt attempt) {
  NameAttempt tried;
  tried.errnoValue = attempt(path);
  if (!NameNotFound(tried.errnoValue)) return tried;
  tried.dosFormLooked = true;
  char dosPath[MaxFileNameLength + 1];
  tried.dosForm = ResolveDosName(path, dosPath, sizeof dosPath);
  if (tried.dosForm.look == NameLook::Found) {
    if (std::strcmp(dosPath, path) != 0) {
      tried.errnoValue = attempt(dosPath);
    } else {
      // A link whose target is missing is both, and rightly.
      tried.contradicted = !IsDanglingLink(path);
    }
  }
  return tried;
}

/// Whether the DOS form was looked for and could not be: a directory on the
/// way could not be read, so whether the name exists is unknown.
bool DosFormFailed(const NameAttempt& tried);

/// The DOS error of a name that neither as it stands nor as DOS writes it
/// names a file: the DOS form tells a missing directory (3) from a
/// missing file (2); a directory it could not read is that failure's error.
DosError MissingNameError(const NameAttempt& tried, IoDirection direction);

}  // namespace quill
