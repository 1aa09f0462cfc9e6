// Windows error codes as DOS error numbers.
#pragma once

#include <cstdint>

#include "runtime/dos_error.h"

namespace quill {

/// The DOS error number for a Windows error code (GetLastError), met while
/// reading or writing as `direction` says. The codes below 32 are DOS's own
/// and stay as they are, but the critical errors 19 to 31 (write-protected
/// to general failure), which are 150 + (code - 19) as a DOS program reports
/// them; read and write faults are codes of their own (30, 29).
DosError DosErrorFromWindows(std::uint32_t code, IoDirection direction = IoDirection::Read);

}  // namespace quill
