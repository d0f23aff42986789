#include "platform/sys/errors.h"

#include <cerrno>
#include <iterator>

#include "platform/dos/run_error.h"
#include "platform/sys/retry.h"

namespace truvo::platform {
namespace {

struct Pair {
  int from;
  int to;
};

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

// errno -> DOS condition. Two depend on where the call failed (see DosCodeForErrno);
// those listed here are their value at the file itself and on a read.
constexpr Pair kDosCodeForErrno[] = {
    {ENOENT, dos::kFileNotFound},
    {ENOTDIR, dos::kPathNotFound},
    {ENAMETOOLONG, dos::kPathNotFound},
    {ELOOP, dos::kPathNotFound},
    {EACCES, dos::kAccessDenied},
    {EPERM, dos::kAccessDenied},
    {EISDIR, dos::kAccessDenied},
    {EROFS, dos::kWriteProtected},
    {EBUSY, dos::kSharingViolation},
    {ETXTBSY, dos::kSharingViolation},
    {EMFILE, dos::kTooManyOpenFiles},
    {ENFILE, dos::kTooManyOpenFiles},
    {ENOMEM, dos::kNotEnoughMemory},
    {EIO, dos::kReadFault},
    {ENXIO, dos::kDriveNotReady},
    {ENODEV, dos::kDriveNotReady},
    {EXDEV, dos::kNotSameDevice},
    // Another program holds the file: a lease not given up in time (an open), a
    // mandatory lock (a read or write). DOS calls a file locked so a lock violation.
    {EAGAIN, dos::kLockViolation},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, dos::kLockViolation},
#endif
};

// No room: a full disk, a quota, a file-size limit. DOS has no condition for it; it
// reports a full disk as a short write, which is error 61.
constexpr int kNoRoom[] = {ENOSPC, EDQUOT, EFBIG};

int Look(const Pair* begin, const Pair* end, int from, int otherwise) {
  for (const Pair* p = begin; p != end; ++p) {
    if (p->from == from) return p->to;
  }
  return otherwise;
}

}  // namespace

ErrorNumber ErrorNumberForDosCode(int code) {
  for (const NumberForCode& row : kNumberForDosCode) {
    if (row.code == code) return row.number;
  }
  return code > kLastListedCode ? kAccessError : kInternalError;
}

int DosCodeForErrno(int err, Site site) {
  // A missing name on the way to a file is a missing path, not a missing file.
  if (err == ENOENT && site != Site::kLastComponent) return dos::kPathNotFound;
  // An I/O error anywhere but on a read is a write fault.
  if (err == EIO && site != Site::kRead) return dos::kWriteFault;
  return Look(std::begin(kDosCodeForErrno), std::end(kDosCodeForErrno), err, 0);
}

bool IsNoRoom(int err) {
  for (int e : kNoRoom) {
    if (e == err) return true;
  }
  return false;
}

ErrorNumber ErrorNumberForErrno(int err, Site site) {
  if (IsNoRoom(err)) return kDiskFull;
  return ErrorNumberForDosCode(DosCodeForErrno(err, site));
}

void RaiseErrno(int err, Site site, std::uint32_t line) {
  // Still "not now" after every retry: the number alone (70) would not say who.
  if (IsAgain(err)) RaiseBecause(ErrorNumberForErrno(err, site), kHeldByAnotherProgram, line);
  Raise(ErrorNumberForErrno(err, site), line);
}

void RaiseDos(int code, std::uint32_t line) { Raise(ErrorNumberForDosCode(code), line); }

}  // namespace truvo::platform
