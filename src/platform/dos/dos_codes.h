#pragma once

#include <cstdint>

#include "platform/dos/error_number.h"

namespace truvo::platform {

// DOS extended error codes: the conditions the host's failures are classified as.
namespace dos {
inline constexpr int kInvalidFunction = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kMemoryBlocksDestroyed = 7;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidMemoryBlock = 9;
inline constexpr int kInvalidEnvironment = 10;
inline constexpr int kReserved14 = 14;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kRemoveCurrentDirectory = 16;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kWriteProtected = 19;
inline constexpr int kUnknownUnit = 20;
inline constexpr int kDriveNotReady = 21;
inline constexpr int kDataError = 23;
inline constexpr int kSeekError = 25;
inline constexpr int kUnknownMedia = 26;
inline constexpr int kSectorNotFound = 27;
inline constexpr int kOutOfPaper = 28;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kSharingViolation = 32;
inline constexpr int kLockViolation = 33;
}  // namespace dos

// The error number that a DOS condition code raises, as the BASIC runtime classifies it.
ErrorNumber ErrorNumberForDosCode(int code);

// Raises the error number of a DOS condition.
[[noreturn]] void RaiseDos(int code, std::uint32_t line = __builtin_LINE());

// What a failure that another program keeps causing past every retry stands for (a file
// held, a lock not given up): the number alone (70) would not say who.
inline constexpr const char* kHeldByAnotherProgram = "held by another program";

}  // namespace truvo::platform
