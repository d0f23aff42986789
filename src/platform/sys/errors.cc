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

}  // namespace truvo::platform
