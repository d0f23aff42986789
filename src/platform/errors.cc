#include "platform/errors.h"

#include <cerrno>

#include "platform/run_error.h"

namespace truvo::platform {

int ErrorNumberForDosCode(int code) {
  switch (code) {
    case dos::kDiskFull:
      return 61;
    case 2:
    case 18:
      return 53;
    case 3:
      return 76;
    case 4:
      return 67;
    case 1:
    case 5:
    case 16:
      return 75;
    case 8:
      return 7;
    case 14:
    case 15:
    case 20:
      return 68;
    case 19:
    case 32:
    case 33:
      return 70;
    case 21:
      return 71;
    case 23:
    case 25:
    case 26:
    case 27:
    case 29:
    case 30:
      return 72;
    case 28:
      return 27;
    case 31:
      return 57;
    case 17:
      return 74;
    case 7:
    case 9:
    case 10:
      return 241;
    default:
      return code > 33 ? 75 : 51;
  }
}

int DosCodeForErrno(int err, Site site) {
  switch (err) {
    case ENOENT:
      return site == Site::kLastComponent ? dos::kFileNotFound : dos::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return dos::kAccessDenied;
    case EROFS:
      return dos::kWriteProtected;
    case EBUSY:
    case ETXTBSY:
      return dos::kSharingViolation;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case ENOMEM:
      return dos::kNotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos::kDiskFull;
    case EIO:
      return site == Site::kRead ? dos::kReadFault : dos::kWriteFault;
    case ENXIO:
    case ENODEV:
      return dos::kDriveNotReady;
    case EXDEV:
      return dos::kNotSameDevice;
    default:
      return 0;
  }
}

int ErrorNumberForErrno(int err, Site site) {
  return ErrorNumberForDosCode(DosCodeForErrno(err, site));
}

void RaiseErrno(int err, Site site, std::uint32_t line) {
  Raise(ErrorNumberForErrno(err, site), line);
}

void RaiseDos(int code, std::uint32_t line) { Raise(ErrorNumberForDosCode(code), line); }

}  // namespace truvo::platform
