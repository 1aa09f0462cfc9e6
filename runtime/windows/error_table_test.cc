#include "runtime/windows/error_table.h"

#include <gtest/gtest.h>

#include "runtime/stop_request.h"
#include "tests/support/dos_error_printer.h"

namespace quill {
namespace {

// A failure is always a DOS error: no Windows code, 0 and unknown ones
// included, maps to none, so that a guard whose look failed refuses with a
// number.
TEST(WindowsErrorTable, EveryCodeIsADosError) {
  for (std::uint32_t code = 0; code < 20000; ++code) {
    EXPECT_NE(DosErrorFromWindows(code, IoDirection::Read), DosError::None) << code;
    EXPECT_NE(DosErrorFromWindows(code, IoDirection::Write), DosError::None) << code;
  }
  EXPECT_NE(DosErrorFromWindows(0xFFFFFFFF, IoDirection::Read), DosError::None);
}

TEST(WindowsErrorTable, DosCodesStayAndTheOthersFollowThePosixTable) {
  struct Case {
    std::uint32_t code;
    DosError error;
  };
  const Case cases[] = {
      {2, DosError::FileNotFound},
      {3, DosError::PathNotFound},
      {4, DosError::TooManyOpenFiles},
      {5, DosError::AccessDenied},
      {19, DosError::WriteProtected},
      {21, DosError::DriveNotReady},
      {23, DosError::CrcError},
      {27, DosError::SectorNotFound},
      {28, DosError::PrinterOutOfPaper},
      {29, DosError::DeviceWriteFault},
      {30, DosError::DeviceReadFault},
      {31, DosError::HardwareFailure},
      {32, DosError::AccessDenied},
      {33, DosError::AccessDenied},
      {39, DosError::DiskFull},
      {112, DosError::DiskFull},
      {123, DosError::PathNotFound},
      {206, DosError::PathNotFound},
      {109, DosError::HardwareFailure},  // a broken pipe, as EPIPE
      {1295, DosError::DiskFull},        // a quota
      {53, DosError::DriveNotReady},
      {59, DosError::DriveNotReady},
      {64, DosError::DriveNotReady},
      {67, DosError::DriveNotReady},
      {1231, DosError::DriveNotReady},    // a network drive that is gone
      {1117, DosError::DeviceReadFault},  // an I/O error, as EIO on a read
      // Network and removable drives that went away: not ready.
      {55, DosError::DriveNotReady},
      {121, DosError::DriveNotReady},
      {1236, DosError::DriveNotReady},
      {2250, DosError::DriveNotReady},
      {1112, DosError::DriveNotReady},
      {1167, DosError::DriveNotReady},
      // Refused by a server, or by a file's state.
      {65, DosError::AccessDenied},
      {1326, DosError::AccessDenied},
      {303, DosError::AccessDenied},
      {1224, DosError::AccessDenied},
      // A share that cannot be reached, or answers badly: a drive not ready.
      {1232, DosError::DriveNotReady},
      {1203, DosError::DriveNotReady},
      {1225, DosError::DriveNotReady},
      {54, DosError::DriveNotReady},
      {58, DosError::DriveNotReady},
      // The share refuses the user (credentials, logon restrictions, an
      // expired password, a disabled account); a file held as infected.
      {1219, DosError::AccessDenied},
      {1327, DosError::AccessDenied},
      {1330, DosError::AccessDenied},
      {1331, DosError::AccessDenied},
      {225, DosError::AccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromWindows(c.code), c.error) << c.code;
  EXPECT_EQ(DosErrorFromWindows(1117, IoDirection::Write), DosError::DeviceWriteFault);
  // Below 32, DOS's own numbers stay as they are: an invalid handle is 6.
  for (const std::uint32_t code : {1u, 6u, 15u}) {
    EXPECT_EQ(ErrorNumber(DosErrorFromWindows(code)), code) << code;
  }
}

// The control handler cancels the main thread's call once it has recorded
// the request: that cancel (995) is the request, a cut-short call or the
// stop left pending; one that no request made is a failure like any other.
TEST(WindowsErrorTable, ACancelAfterAStopRequestIsThatRequest) {
  constexpr std::uint32_t OperationAborted = 995;
  EXPECT_EQ(DosErrorFromWindows(OperationAborted), DosError::HardwareFailure);
  EXPECT_EQ(FailedCall(OperationAborted).status, FileStatus::Failed);
  EXPECT_EQ(FailedCall(OperationAborted).error, DosError::HardwareFailure);
  for (std::atomic<int>* request : {&breakRequested, &endingSignal}) {
    *request = 2;
    EXPECT_EQ(DosErrorFromWindows(OperationAborted, IoDirection::Write), DosError::StopPending);
    EXPECT_EQ(FailedCall(OperationAborted, IoDirection::Write).status, FileStatus::Interrupted);
    const FileOutcome other = FailedCall(5);
    EXPECT_EQ(other.status, FileStatus::Failed) << "only the cancel is the request";
    EXPECT_EQ(other.error, DosError::AccessDenied);
    *request = 0;
  }
}

}  // namespace
}  // namespace quill
