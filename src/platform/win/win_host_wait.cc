// The waits of the Windows host: for another run's lock on a board, and for other writers
// of a file to finish.
#include "platform/dos/dos_codes.h"
#include "platform/dos/run_error.h"
#include "platform/win/win_errors.h"
#include "platform/win/win_host.h"

namespace truvo::platform {
namespace {

// Waiting for another run's lock: this many pauses of this length, the wait a run gives.
constexpr DWORD kLockPauseMs = 50;
constexpr int kLockWaits = kLockWaitSeconds * 1000 / kLockPauseMs;
// Waiting for other writers of a file: this many pauses of this length at the most, this
// many when it cannot be told whether there are any.
constexpr int kWriterWaits = 200;
constexpr int kBlindWaits = 4;
constexpr DWORD kWriterPauseMs = 5;

// The byte locked, the first, as on Linux.
constexpr DWORD kLockByte = 0;

// An open that does not share writing is refused (a sharing violation) while anyone has
// the file open to write it: ERROR_SUCCESS tells that no writer is still at work. The file
// is opened again through its handle; Wine opens that by the name the handle was opened
// under, gone after the hand-over's rename, so then by the name it has now, if that is
// still the same file.
DWORD OpenWithoutSharingWrites(const WinHost::OpenFile& file) {
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
  WinHandle probe(ReOpenFile(file.handle.get(), GENERIC_READ, kShare, 0));
  if (probe.valid()) return ERROR_SUCCESS;
  if (GetLastError() == ERROR_SHARING_VIOLATION) return ERROR_SHARING_VIOLATION;
  probe = WinHandle(CreateFileW(file.path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!probe.valid()) return GetLastError();
  return SameFile(IdOf(probe.get()), file.id) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool WinHost::WaitForWriters(Handle handle) {
  OpenFile& file = Known(handle);
  if (file.device) return true;
  for (int wait = 0; wait < kWriterWaits; ++wait) {
    const DWORD answer = OpenWithoutSharingWrites(file);
    if (answer == ERROR_SUCCESS) return true;
    // A file system that cannot tell: a short grace instead.
    if (answer != ERROR_SHARING_VIOLATION && wait >= kBlindWaits) return true;
    Sleep(kWriterPauseMs);
  }
  return false;
}

std::optional<LockHolder> WinHost::LockBoard(std::string_view name) {
  // One lock per host: a later run on the same host gives up the earlier run's.
  lock_ = WinHandle();
  int waits = 0;
  for (int lookup = 1; lookup <= kLookups; ++lookup) {
    const WinWalked walked = names_.Walk(name);
    if (walked.end == WinWalked::End::kDirectory) RaiseDos(dos::kAccessDenied);
    WinHandle lock(CreateFileW(walked.path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                               nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!lock.valid()) RaiseLastError();
    const FileId id = IdOf(lock.get());
    CheckKind(id);
    for (;;) {
      OVERLAPPED at{};
      at.Offset = kLockByte;
      if (LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &at)) {
        break;
      }
      const DWORD error = GetLastError();
      // A file system without locks: runs on it go unguarded, as they always did.
      if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
        lock_ = std::move(lock);
        return std::nullopt;
      }
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) RaiseWin32(error);
      // Another run kept the board for too long: this one touches nothing. Windows names
      // no holder of a byte range.
      if (waits++ == kLockWaits) return LockHolder{};
      Sleep(kLockPauseMs);
    }
    // Replaced or removed while this run waited for it: then it is a lock no later run
    // takes, and the file now under the name is locked instead.
    WinHandle named(CreateFileW(walked.path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!named.valid() || !SameFile(IdOf(named.get()), id)) continue;
    lock_ = std::move(lock);
    return std::nullopt;
  }
  RaiseDos(dos::kAccessDenied);
}

}  // namespace truvo::platform
