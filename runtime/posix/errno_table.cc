/*
 * Turns an errno into a DOS error number by searching a constant table, whose rows hold one answer
 * for reading and one for writing. The caller's direction picks between them, and an errno without
 * a row becomes a hardware failure.
 */
#include "runtime/posix/errno_table.h"

#include <cerrno>

namespace quill {

namespace {

struct ErrnoMapping {
  int errnoValue;
  // Differs from `onWrite` for EIO alone, which is a read fault or a write fault.
  DosError onRead;
  DosError onWrite;
};

// Every errno the program knows by name; anything else is a hardware failure.
constexpr ErrnoMapping errnoTable[] = {
    {ENOENT, DosError::FileNotFound, DosError::FileNotFound},
    {ENOTDIR, DosError::PathNotFound, DosError::PathNotFound},
    {ELOOP, DosError::PathNotFound, DosError::PathNotFound},
    {ENAMETOOLONG, DosError::PathNotFound, DosError::PathNotFound},
    {EMFILE, DosError::TooManyOpenFiles, DosError::TooManyOpenFiles},
    {ENFILE, DosError::TooManyOpenFiles, DosError::TooManyOpenFiles},
    {EACCES, DosError::AccessDenied, DosError::AccessDenied},
    {EPERM, DosError::AccessDenied, DosError::AccessDenied},
    {EISDIR, DosError::AccessDenied, DosError::AccessDenied},
    {ENOMEM, DosError::NotEnoughMemory, DosError::NotEnoughMemory},
    {ENOSPC, DosError::DiskFull, DosError::DiskFull},
    {EDQUOT, DosError::DiskFull, DosError::DiskFull},
    {EFBIG, DosError::DiskFull, DosError::DiskFull},  // the file size limit: full for this file
    {EROFS, DosError::WriteProtected, DosError::WriteProtected},
    {EIO, DosError::DeviceReadFault, DosError::DeviceWriteFault},
};

}  // namespace

DosError DosErrorFromErrno(int errnoValue, IoDirection direction) {
  for (const ErrnoMapping& mapping : errnoTable) {
    if (mapping.errnoValue == errnoValue) {
      return direction == IoDirection::Read ? mapping.onRead : mapping.onWrite;
    }
  }
  // 0 has no row either and ends here as a failure, so ask only after a call has failed.
  return DosError::HardwareFailure;
}

}  // namespace quill
