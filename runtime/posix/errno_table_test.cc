#include "runtime/posix/errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/dos_error_printer.h"

namespace quill {
namespace {

// A failure is always a DOS error: no errno, 0 and unknown ones included,
// maps to none, so that a guard whose look failed refuses with a number.
TEST(ErrnoTable, EveryErrnoIsADosError) {
  for (int errnoValue = 0; errnoValue < 4096; ++errnoValue) {
    EXPECT_NE(DosErrorFromErrno(errnoValue, IoDirection::Read), DosError::None) << errnoValue;
    EXPECT_NE(DosErrorFromErrno(errnoValue, IoDirection::Write), DosError::None) << errnoValue;
  }
}

TEST(ErrnoTable, DeviceFaultsDependOnTheDirection) {
  EXPECT_EQ(DosErrorFromErrno(EIO, IoDirection::Read), DosError::DeviceReadFault);
  EXPECT_EQ(DosErrorFromErrno(EIO, IoDirection::Write), DosError::DeviceWriteFault);
  EXPECT_EQ(DosErrorFromErrno(EROFS, IoDirection::Write), DosError::WriteProtected);
  EXPECT_EQ(DosErrorFromErrno(EDQUOT, IoDirection::Write), DosError::DiskFull);
  EXPECT_EQ(DosErrorFromErrno(EMFILE, IoDirection::Read), DosError::TooManyOpenFiles);
  EXPECT_EQ(DosErrorFromErrno(EPIPE, IoDirection::Write), DosError::HardwareFailure);
  EXPECT_EQ(DosErrorFromErrno(ENOMEM, IoDirection::Read), DosError::NotEnoughMemory);
}

}  // namespace
}  // namespace quill
