#pragma once

#include <cstdint>
#include <string_view>

namespace truvo {

// The error numbers a run raises, as the BASIC runtime numbers them; the number is what
// a sysop sees (the system log, the untrapped report, truvo-check).
enum class ErrorNumber : std::uint16_t {
  // No runtime error: the one failure that raises none, the home directory not set.
  kHomeNotSet = 0,
  kArgumentOutOfRange = 5,
  kOutOfMemory = 7,
  kTooManyAreas = 9,
  kOutOfStringSpace = 14,
  kTextTooLong = 15,
  kOutOfPaper = 27,
  kInternalError = 51,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kBadRecordLength = 59,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kRenameAcrossDisks = 74,
  kAccessError = 75,  // path/file access error
  kPathNotFound = 76,
  kMemoryDamaged = 241,  // the first number the error trap does not take
};

constexpr std::uint16_t Value(ErrorNumber number) { return static_cast<std::uint16_t>(number); }

// Numbers from 241 on end the run at once, past the error trap.
constexpr bool IsUntrapped(ErrorNumber number) {
  return Value(number) >= Value(ErrorNumber::kMemoryDamaged);
}

// What the number means, in a sysop's words ("error" for one without a meaning of its own).
std::string_view ErrorMeaning(ErrorNumber number);

}  // namespace truvo
