// POSIX errors as DOS error numbers.
#pragma once

#include "runtime/dos_error.h"

namespace quill {

/// The DOS error number for an errno value. ENOENT always gives FileNotFound:
/// telling a missing directory from a missing file needs the path.
DosError DosErrorFromErrno(int errnoValue, IoDirection direction);

}  // namespace quill
