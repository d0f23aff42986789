#pragma once

#include <windows.h>

#include <utility>

namespace truvo::platform {

// The owner of a Win32 file handle: closed (errors ignored) when it goes away, unless
// released.
class WinHandle {
 public:
  WinHandle() = default;
  explicit WinHandle(HANDLE handle) : handle_(handle) {}
  WinHandle(WinHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  WinHandle& operator=(WinHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  WinHandle(const WinHandle&) = delete;
  WinHandle& operator=(const WinHandle&) = delete;
  ~WinHandle() { Reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  void Reset() {
    if (valid()) CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Every sharing an opener can give: the board's programs read, write, rename and delete
// their files while truvo has them open.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What identifies a file on its volume, as GetFileInformationByHandle gives it.
struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  DWORD attributes = 0;
  DWORD links = 1;
};

// The identity and attributes of an open file; raises its failure.
FileId IdOf(HANDLE handle);

// Refuses what a board file must not be: a directory (5), a reparse point, a file with
// other links, which could be another name of a file outside the board (75).
void CheckKind(const FileId& id);

// Whether two identities are one file. After a rename Wine reports volume 0 for a handle
// opened before; the index alone is compared then.
bool SameFile(const FileId& a, const FileId& b);

}  // namespace truvo::platform
