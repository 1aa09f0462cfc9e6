// DOS error numbers. Operating-system errors become them in the files seam
// (files.h).
#pragma once

#include <cstdint>

namespace quill {

/// The error numbers that file and console operations leave in pendingIoResult.
enum class DosError : std::uint16_t {
  None = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  NotEnoughMemory = 8,
  DiskFull = 101,
  FileNotOpen = 103,
  FileNotOpenForInput = 104,
  FileNotOpenForOutput = 105,
  // The DOS critical errors 19 to 31, as 150 + (error - 19).
  WriteProtected = 150,
  UnknownUnit = 151,
  DriveNotReady = 152,
  UnknownCommand = 153,
  CrcError = 154,
  BadRequestLength = 155,
  SeekError = 156,
  UnknownMediaType = 157,
  SectorNotFound = 158,
  PrinterOutOfPaper = 159,
  DeviceWriteFault = 160,
  DeviceReadFault = 161,
  HardwareFailure = 162,
  // No error of the system: a break or an ending signal asked the program to
  // stop. Operations do nothing while it is pending, as after an error, and
  // the end of the program acts on it (at the next checked statement).
  StopPending = 255,
};

/// What an operation was doing when the operating system refused it; a device
/// fault is reported differently for reading and for writing.
enum class IoDirection : std::uint8_t { Read, Write };

constexpr std::uint16_t ErrorNumber(DosError error) { return static_cast<std::uint16_t>(error); }

}  // namespace quill
