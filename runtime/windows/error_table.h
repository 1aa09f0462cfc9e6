// Windows error codes as DOS error numbers.
#pragma once

#include <cstdint>

#include "runtime/dos_error.h"
#include "runtime/files.h"

namespace quill {

/// The DOS error number for a Windows error code (GetLastError), met while
/// reading or writing as `direction` says. The codes below 32 are DOS's own
/// and stay as they are, but the critical errors 19 to 31 (write-protected
/// to general failure), which are 150 + (code - 19) as a DOS program reports
/// them; read and write faults are codes of their own (30, 29).
/// A call that the control handler cancelled (ERROR_OPERATION_ABORTED) once
/// a stop was requested is that request: StopPending, for the end of the
/// program to act on, never a failure of the run.
DosError DosErrorFromWindows(std::uint32_t code, IoDirection direction = IoDirection::Read);

/// How a failed call of the files or terminal seam ends: Interrupted where
/// the control handler cancelled it for a stop request (the caller acts on
/// the request as on a signal's cut-short), else Failed with its DOS error.
FileOutcome FailedCall(std::uint32_t code, IoDirection direction = IoDirection::Read);

}  // namespace quill
