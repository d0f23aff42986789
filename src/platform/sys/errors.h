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

// Where a host call failed; the same errno means different conditions in different places.
enum class Site {
  kLastComponent,       // the file itself (open, create, delete)
  kDirectoryComponent,  // a directory on the way to it
  kRead,
  kWrite,
  kOther,
};

// The error number that a DOS condition code raises.
ErrorNumber ErrorNumberForDosCode(int code);

// The DOS condition that a host errno stands for at the given site (0: none).
int DosCodeForErrno(int err, Site site);

// Whether an errno says there is no room (a full disk, a quota, a file-size limit).
bool IsNoRoom(int err);

// errno -> DOS condition -> error number; no room is 61, as a short write is under DOS.
ErrorNumber ErrorNumberForErrno(int err, Site site);

// What a failure that is still EAGAIN after its retries stands for.
inline constexpr const char* kHeldByAnotherProgram = "held by another program";

// Raises the error number of `err` at `site`; EAGAIN with kHeldByAnotherProgram as its why.
[[noreturn]] void RaiseErrno(int err, Site site, std::uint32_t line = __builtin_LINE());

[[noreturn]] void RaiseDos(int code, std::uint32_t line = __builtin_LINE());

}  // namespace truvo::platform
