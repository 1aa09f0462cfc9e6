#include "runtime/windows/error_table.h"

#include "runtime/stop_request.h"

namespace quill {

namespace {

// Windows error codes by number (winerror.h), for the table below.
enum WindowsError : std::uint32_t {
  FileNotFoundCode = 2,
  PathNotFoundCode = 3,
  TooManyOpenFilesCode = 4,
  AccessDeniedCode = 5,
  WriteProtectCode = 19,
  GeneralFailureCode = 31,
  SharingViolationCode = 32,
  LockViolationCode = 33,
  HandleDiskFullCode = 39,
  DiskFullCode = 112,
  InvalidNameCode = 123,
  BadPathnameCode = 161,
  DirectoryCode = 267,  // ERROR_DIRECTORY: a directory name is invalid
  FilenameTooLongCode = 206,
  CantResolveFilenameCode = 1921,  // a loop of links
  BadNetpathCode = 53,
  NetworkNameDeletedCode = 64,
  UnexpectedNetworkErrorCode = 59,
  BadNetNameCode = 67,
  NetworkUnreachableCode = 1231,
  IoDeviceCode = 1117,  // ERROR_IO_DEVICE: as EIO
  NetworkAccessDeniedCode = 65,
  DevNotExistCode = 55,
  SemTimeoutCode = 121,
  ConnectionAbortedCode = 1236,
  NotConnectedCode = 2250,
  NoMediaInDriveCode = 1112,
  DeviceNotConnectedCode = 1167,
  LogonFailureCode = 1326,
  DeletePendingCode = 303,
  UserMappedFileCode = 1224,
  DiskQuotaExceededCode = 1295,
  NetworkBusyCode = 54,
  BadNetResponseCode = 58,
  NoNetOrBadPathCode = 1203,
  ConnectionRefusedCode = 1225,
  HostUnreachableCode = 1232,
  SessionCredentialConflictCode = 1219,
  AccountRestrictionCode = 1327,
  PasswordExpiredCode = 1330,
  AccountDisabledCode = 1331,
  VirusInfectedCode = 225,
  OperationAbortedCode = 995,  // a call that CancelSynchronousIo cut short
  FirstCriticalCode = WriteProtectCode,
  FirstNonDosCode = 32,
};

struct WindowsMapping {
  std::uint32_t code;
  DosError error;
};

// The codes that are no DOS numbers, as the POSIX table treats their errno
// kin; anything else is a hardware failure, as there.
constexpr WindowsMapping windowsTable[] = {
    {SharingViolationCode, DosError::AccessDenied},
    {LockViolationCode, DosError::AccessDenied},
    {HandleDiskFullCode, DosError::DiskFull},
    {DiskFullCode, DosError::DiskFull},
    {InvalidNameCode, DosError::PathNotFound},
    {BadPathnameCode, DosError::PathNotFound},
    {DirectoryCode, DosError::PathNotFound},
    {FilenameTooLongCode, DosError::PathNotFound},
    {CantResolveFilenameCode, DosError::PathNotFound},
    {DiskQuotaExceededCode, DosError::DiskFull},
    // A network drive that is gone is a drive that is not ready.
    {BadNetpathCode, DosError::DriveNotReady},
    {UnexpectedNetworkErrorCode, DosError::DriveNotReady},
    {NetworkNameDeletedCode, DosError::DriveNotReady},
    {BadNetNameCode, DosError::DriveNotReady},
    {NetworkUnreachableCode, DosError::DriveNotReady},
    {DevNotExistCode, DosError::DriveNotReady},
    {SemTimeoutCode, DosError::DriveNotReady},
    {ConnectionAbortedCode, DosError::DriveNotReady},
    {NotConnectedCode, DosError::DriveNotReady},
    {NetworkBusyCode, DosError::DriveNotReady},
    {BadNetResponseCode, DosError::DriveNotReady},
    {NoNetOrBadPathCode, DosError::DriveNotReady},
    {ConnectionRefusedCode, DosError::DriveNotReady},
    {HostUnreachableCode, DosError::DriveNotReady},
    // A removable drive with no medium, or a device taken away.
    {NoMediaInDriveCode, DosError::DriveNotReady},
    {DeviceNotConnectedCode, DosError::DriveNotReady},
    // Refusals that are the server's or the file's state: access denied.
    {NetworkAccessDeniedCode, DosError::AccessDenied},
    {LogonFailureCode, DosError::AccessDenied},
    {DeletePendingCode, DosError::AccessDenied},
    {UserMappedFileCode, DosError::AccessDenied},
    // The share's refusals of the user, and a file that a virus scanner
    // holds as infected.
    {SessionCredentialConflictCode, DosError::AccessDenied},
    {AccountRestrictionCode, DosError::AccessDenied},
    {PasswordExpiredCode, DosError::AccessDenied},
    {AccountDisabledCode, DosError::AccessDenied},
    {VirusInfectedCode, DosError::AccessDenied},
};

// The control handler records the request before it cancels the main
// thread's call, so the request is always seen with the cancel. A cancel
// with no request is nobody's: a failure like any other.
bool CancelledForStop(std::uint32_t code) {
  return code == OperationAbortedCode && StopRequested();
}

}  // namespace

DosError DosErrorFromWindows(std::uint32_t code, IoDirection direction) {
  if (CancelledForStop(code)) return DosError::StopPending;
  if (code >= FirstCriticalCode && code < FirstNonDosCode) {
    return static_cast<DosError>(ErrorNumber(DosError::WriteProtected) + (code - WriteProtectCode));
  }
  // DOS's own numbers, as they come.
  if (code > 0 && code < FirstNonDosCode) return static_cast<DosError>(code);
  if (code == IoDeviceCode) {
    return direction == IoDirection::Write ? DosError::DeviceWriteFault : DosError::DeviceReadFault;
  }
  for (const WindowsMapping& mapping : windowsTable) {
    if (mapping.code == code) return mapping.error;
  }
  return DosError::HardwareFailure;
}

FileOutcome FailedCall(std::uint32_t code, IoDirection direction) {
  if (CancelledForStop(code)) return {FileStatus::Interrupted, DosError::None, 0};
  return {FileStatus::Failed, DosErrorFromWindows(code, direction), 0};
}

}  // namespace quill
