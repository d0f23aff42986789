/*
 * Gives tests a scratch directory and direct Win32 access to the files in it. WinTempDir makes its
 * directory when constructed, and its destructor hands the path to RemoveTree, so handles to files
 * below it should be closed by then. Put, Bytes and There take full paths, such as those that the
 * class's operator/ builds.
 */
#include "platform/win/win_test_files.h"

#include <windows.h>

#include "platform/win/win_handle.h"
#include "platform/win/win_walk.h"

namespace truvo::platform {
namespace {

void RemoveTree(const std::wstring& dir) {
  for (const ListedEntry& entry : ListDirectory(dir)) {
    const std::wstring path = dir + L"\\" + entry.name;
    // Windows refuses to delete a read-only file or directory, so the attribute is cleared first.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      RemoveTree(path);
    } else {
      DeleteFileW(path.c_str());
    }
  }
  // Only an empty directory can be removed, hence after its entries.
  RemoveDirectoryW(dir.c_str());
}

}  // namespace

WinTempDir::WinTempDir() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Process 1234 tries truvo-1234000, then truvo-1234001 and so on. CreateDirectoryW fails on a
  // name already taken, so a leftover directory is not reused.
  for (unsigned n = GetCurrentProcessId() * 1000u;; ++n) {
    path_ = std::wstring(temp) + L"truvo-" + std::to_wstring(n);
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
  }
}

WinTempDir::~WinTempDir() { RemoveTree(path_); }

bool Put(const std::wstring& path, std::string_view bytes) {
  WinHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return file.valid() &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string Bytes(const std::wstring& path) {
  WinHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return "";
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
    return "";
  }
  bytes.resize(got);
  return bytes;
}

bool There(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace truvo::platform
