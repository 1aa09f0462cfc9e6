#include "runtime/windows/error_table.h"

#include <gtest/gtest.h>

#include "tests/support/dos_error_printer.h"

namespace quill {
namespace {

TEST(WindowsErrorTable, DosCodesStayAndTheOthersFollowThePosixTable) {
  struct Case {
    std::uint32_t code;
    DosError error;
  };
  const Case cases[] = {
      {2, DosError::FileNotFound},       {3, DosError::PathNotFound},
      {4, DosError::TooManyOpenFiles},   {5, DosError::AccessDenied},
      {19, DosError::WriteProtected},    {21, DosError::DriveNotReady},
      {23, DosError::CrcError},          {27, DosError::SectorNotFound},
      {28, DosError::PrinterOutOfPaper}, {29, DosError::DeviceWriteFault},
      {30, DosError::DeviceReadFault},   {31, DosError::HardwareFailure},
      {32, DosError::AccessDenied},      {33, DosError::AccessDenied},
      {39, DosError::DiskFull},          {112, DosError::DiskFull},
      {123, DosError::PathNotFound},     {206, DosError::PathNotFound},
      {109, DosError::HardwareFailure},  // a broken pipe, as EPIPE
      {6, DosError::HardwareFailure},    // an invalid handle
      {1, DosError::HardwareFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromWindows(c.code), c.error) << c.code;
}

}  // namespace
}  // namespace quill
