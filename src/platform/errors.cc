#include "platform/errors.h"

#include <cerrno>
#include <iterator>

#include "platform/run_error.h"

namespace truvo::platform {
namespace {

struct Pair {
  int from;
  int to;
};

// DOS condition -> error number, as the BASIC runtime classifies them. A code not listed
// is 51 (internal error) up to 33, and 75 (path/file access error) above.
constexpr Pair kNumberForDosCode[] = {
    {1, 75},  {2, 53},  {3, 76},  {4, 67},  {5, 75},  {7, 241}, {8, 7},   {9, 241}, {10, 241},
    {14, 68}, {15, 68}, {16, 75}, {17, 74}, {18, 53}, {19, 70}, {20, 68}, {21, 71}, {23, 72},
    {25, 72}, {26, 72}, {27, 72}, {28, 27}, {29, 72}, {30, 72}, {31, 57}, {32, 70}, {33, 70},
};

// errno -> DOS condition. Two depend on where the call failed (see DosCodeForErrno);
// those listed here are their value at the file itself and on a read.
constexpr Pair kDosCodeForErrno[] = {
    {ENOENT, dos::kFileNotFound},       {ENOTDIR, dos::kPathNotFound},
    {ENAMETOOLONG, dos::kPathNotFound}, {ELOOP, dos::kPathNotFound},
    {EACCES, dos::kAccessDenied},       {EPERM, dos::kAccessDenied},
    {EISDIR, dos::kAccessDenied},       {EROFS, dos::kWriteProtected},
    {EBUSY, dos::kSharingViolation},    {ETXTBSY, dos::kSharingViolation},
    {EMFILE, dos::kTooManyOpenFiles},   {ENFILE, dos::kTooManyOpenFiles},
    {ENOMEM, dos::kNotEnoughMemory},    {EIO, dos::kReadFault},
    {ENXIO, dos::kDriveNotReady},       {ENODEV, dos::kDriveNotReady},
    {EXDEV, dos::kNotSameDevice},
};

// No room: a full disk, a quota, a file-size limit. DOS has no condition for it; it
// reports a full disk as a short write, which is error 61.
constexpr int kNoRoom[] = {ENOSPC, EDQUOT, EFBIG};
constexpr int kNoRoomNumber = 61;

int Look(const Pair* begin, const Pair* end, int from, int otherwise) {
  for (const Pair* p = begin; p != end; ++p) {
    if (p->from == from) return p->to;
  }
  return otherwise;
}

}  // namespace

int ErrorNumberForDosCode(int code) {
  return Look(std::begin(kNumberForDosCode), std::end(kNumberForDosCode), code,
              code > 33 ? 75 : 51);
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

int ErrorNumberForErrno(int err, Site site) {
  if (IsNoRoom(err)) return kNoRoomNumber;
  return ErrorNumberForDosCode(DosCodeForErrno(err, site));
}

void RaiseErrno(int err, Site site, std::uint32_t line) {
  Raise(ErrorNumberForErrno(err, site), line);
}

void RaiseDos(int code, std::uint32_t line) { Raise(ErrorNumberForDosCode(code), line); }

}  // namespace truvo::platform
