#include "platform/dos/dos_codes.h"

#include "platform/dos/run_error.h"

namespace truvo::platform {
namespace {

using enum ErrorNumber;

struct NumberForCode {
  int code;
  ErrorNumber number;
};

// DOS condition -> error number, as the BASIC runtime classifies them. A code not listed
// is 51 (internal error) up to 33, and 75 (path/file access error) above.
constexpr NumberForCode kNumberForDosCode[] = {
    {dos::kInvalidFunction, kAccessError},      {dos::kFileNotFound, kFileNotFound},
    {dos::kPathNotFound, kPathNotFound},        {dos::kTooManyOpenFiles, kTooManyFiles},
    {dos::kAccessDenied, kAccessError},         {dos::kMemoryBlocksDestroyed, kMemoryDamaged},
    {dos::kNotEnoughMemory, kOutOfMemory},      {dos::kInvalidMemoryBlock, kMemoryDamaged},
    {dos::kInvalidEnvironment, kMemoryDamaged}, {dos::kReserved14, kDeviceUnavailable},
    {dos::kInvalidDrive, kDeviceUnavailable},   {dos::kRemoveCurrentDirectory, kAccessError},
    {dos::kNotSameDevice, kRenameAcrossDisks},  {dos::kNoMoreFiles, kFileNotFound},
    {dos::kWriteProtected, kPermissionDenied},  {dos::kUnknownUnit, kDeviceUnavailable},
    {dos::kDriveNotReady, kDiskNotReady},       {dos::kDataError, kDiskMediaError},
    {dos::kSeekError, kDiskMediaError},         {dos::kUnknownMedia, kDiskMediaError},
    {dos::kSectorNotFound, kDiskMediaError},    {dos::kOutOfPaper, kOutOfPaper},
    {dos::kWriteFault, kDiskMediaError},        {dos::kReadFault, kDiskMediaError},
    {dos::kGeneralFailure, kDeviceIoError},     {dos::kSharingViolation, kPermissionDenied},
    {dos::kLockViolation, kPermissionDenied},
};
constexpr int kLastListedCode = dos::kLockViolation;

}  // namespace

ErrorNumber ErrorNumberForDosCode(int code) {
  for (const NumberForCode& row : kNumberForDosCode) {
    if (row.code == code) return row.number;
  }
  return code > kLastListedCode ? kAccessError : kInternalError;
}

void RaiseDos(int code, std::uint32_t line) { Raise(ErrorNumberForDosCode(code), line); }

}  // namespace truvo::platform
