#pragma once

// What the Windows host's tests do to files behind the host's back: a fresh temporary
// directory, a file's bytes written or read whole, whether a name exists.
#include <string>
#include <string_view>

namespace truvo::platform {

// A fresh directory under the temporary directory, removed with its files afterwards.
class WinTempDir {
 public:
  WinTempDir();
  ~WinTempDir();
  WinTempDir(const WinTempDir&) = delete;
  WinTempDir& operator=(const WinTempDir&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(std::wstring_view leaf) const {
    return path_ + L"\\" + std::wstring(leaf);
  }

 private:
  std::wstring path_;
};

// Makes `path` hold exactly `bytes`; false when it cannot.
bool Put(const std::wstring& path, std::string_view bytes);
// The bytes of `path` (its first 64 KiB), "" when it cannot be read.
std::string Bytes(const std::wstring& path);
bool There(const std::wstring& path);

}  // namespace truvo::platform
