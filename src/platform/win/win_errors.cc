#include "platform/win/win_errors.h"

#include <windows.h>

#include "platform/dos/dos_codes.h"
#include "platform/dos/run_error.h"

namespace truvo::platform {
namespace {

struct Pair {
  DWORD from;
  int to;
};

// Win32 codes above the DOS range that a board's files can meet, as DOS would report the
// same condition. A code not listed is an access error (75), as any DOS code above 33.
constexpr Pair kDosCodeForWin32[] = {
    {ERROR_OUTOFMEMORY, dos::kNotEnoughMemory},
    {ERROR_HANDLE_EOF, dos::kReadFault},
    {ERROR_BAD_NETPATH, dos::kPathNotFound},
    {ERROR_BAD_NET_NAME, dos::kPathNotFound},
    {ERROR_NETNAME_DELETED, dos::kDriveNotReady},
    {ERROR_INVALID_NAME, dos::kPathNotFound},
    {ERROR_BAD_PATHNAME, dos::kPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, dos::kPathNotFound},
    {ERROR_DIRECTORY, dos::kPathNotFound},
    {ERROR_DEV_NOT_EXIST, dos::kDriveNotReady},
    {ERROR_IO_DEVICE, dos::kGeneralFailure},
    {ERROR_CRC, dos::kDataError},
    {ERROR_FILE_EXISTS, dos::kAccessDenied},
    {ERROR_ALREADY_EXISTS, dos::kAccessDenied},
    {ERROR_NOT_ENOUGH_QUOTA, dos::kNotEnoughMemory},
    {ERROR_TOO_MANY_OPEN_FILES, dos::kTooManyOpenFiles},
};

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers leave out.
constexpr DWORD kQuotaExceeded = 1295;

// No room: a full disk or a quota. DOS reports it as a short write.
constexpr DWORD kNoRoom[] = {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, kQuotaExceeded};

}  // namespace

int DosCodeForWin32(std::uint32_t error) {
  for (const Pair& p : kDosCodeForWin32) {
    if (p.from == error) return p.to;
  }
  // Win32 kept the DOS codes; a code above them is no DOS condition (75 as a number).
  return static_cast<int>(error);
}

bool IsNoRoomWin32(std::uint32_t error) {
  for (DWORD e : kNoRoom) {
    if (e == error) return true;
  }
  return false;
}

void RaiseWin32(std::uint32_t error, std::uint32_t line) {
  if (IsNoRoomWin32(error)) Raise(ErrorNumber::kDiskFull, line);
  // Held by another program past every retry: the number alone (70) would not say who.
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    RaiseBecause(ErrorNumberForDosCode(static_cast<int>(error)), kHeldByAnotherProgram, line);
  }
  Raise(ErrorNumberForDosCode(DosCodeForWin32(error)), line);
}

void RaiseLastError(std::uint32_t line) { RaiseWin32(GetLastError(), line); }

}  // namespace truvo::platform
