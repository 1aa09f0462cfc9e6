/*
 * Checks single lookups in the errno table, in both directions for EIO, the one errno whose answer
 * depends on them.
 */
#include "runtime/posix/errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/dos_error_printer.h"

namespace quill {
namespace {

TEST(ErrnoTable, DeviceFaultsDependOnTheDirection) {
  EXPECT_EQ(DosErrorFromErrno(EIO, IoDirection::Read), DosError::DeviceReadFault);
  EXPECT_EQ(DosErrorFromErrno(EIO, IoDirection::Write), DosError::DeviceWriteFault);
  EXPECT_EQ(DosErrorFromErrno(EROFS, IoDirection::Write), DosError::WriteProtected);
  EXPECT_EQ(DosErrorFromErrno(EDQUOT, IoDirection::Write), DosError::DiskFull);
  EXPECT_EQ(DosErrorFromErrno(EMFILE, IoDirection::Read), DosError::TooManyOpenFiles);
  // EPIPE is not in the table, so this line covers the fallback.
  EXPECT_EQ(DosErrorFromErrno(EPIPE, IoDirection::Write), DosError::HardwareFailure);
}

}  // namespace
}  // namespace quill
