#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host.h"
#include "platform/win/win_handle.h"
#include "platform/win/win_walk.h"

namespace truvo::platform {

// The host layer on Windows: DOS-style names walked to Windows paths by listing (the
// drives through DOSDRIVE_X), files opened with every sharing so that the board's own
// programs are never locked out, the console through WriteConsoleW, the system log the
// Application event log.
class WinHost : public Host {
 public:
  // `environment`: the process's entries; `open_terminal` is asked once, on the first
  // console use, and may give null; `log` takes each system-log line.
  using TerminalOpener = std::function<std::unique_ptr<Terminal>()>;
  using SystemLogSink = std::function<void(LogPriority, std::wstring_view)>;
  WinHost(std::vector<std::wstring> environment, TerminalOpener open_terminal, SystemLogSink log);

  Handle Open(std::string_view name, Access access, IfMissing if_missing) override;
  void Close(Handle handle) override;
  std::size_t ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) override;
  std::size_t Write(Handle handle, const char* data, std::size_t size) override;
  void Cut(Handle handle) override;
  void Seek(Handle handle, std::uint64_t offset) override;
  std::uint64_t Size(Handle handle) override;
  bool IsCharDevice(Handle handle) override;
  bool Delete(std::string_view name, Handle only_if_open_as) override;
  Renamed Rename(std::string_view name, std::string_view new_name, Handle only_if_open_as) override;
  bool WaitForWriters(Handle handle) override;
  void Sync(Handle handle) override;
  std::optional<LockHolder> LockBoard(std::string_view name) override;
  void ChangeDrive(std::string_view directory) override;
  std::string HostPath(std::string_view name) override;
  void SystemLog(LogPriority priority, std::string_view line) override;
  const std::vector<std::string>& Environment() override { return environment_; }
  Date Today() override;
  Terminal* Console() override;

  // How many times a name is looked up again when what a lookup found changed before it
  // could be opened (a file made or removed meanwhile); then 75.
  static constexpr int kLookups = 8;

  struct OpenFile {
    WinHandle handle;
    std::wstring path;  // the name it has now ("\\?\" form)
    FileId id;          // as opened
    std::uint64_t position = 0;
    bool append = false;       // each write at the end of the file as it is then
    bool device = false;       // a character device (run log only)
    std::wstring created_dir;  // the directory whose entry Open made, until it is synced
  };

 private:
  OpenFile& Known(Handle handle);
  // Opens what the walk of `name` found (or creates it); none when it changed meanwhile.
  std::optional<Handle> OpenWalked(std::string_view name, const WinWalked& walked, Access access,
                                   IfMissing if_missing);
  // The identity of the file at `path`, refused as Open would refuse it.
  static FileId Examine(const std::wstring& path);

  std::vector<std::string> environment_;
  WinWalker names_;
  TerminalOpener open_terminal_;
  SystemLogSink log_;
  bool terminal_asked_ = false;
  std::unique_ptr<Terminal> terminal_;
  std::unordered_map<Handle, OpenFile> open_;
  Handle next_handle_ = 5;  // DOS gives its first file handle 5
  WinHandle lock_;          // the board's lock file, while its lock is held
  // The entries of each base directory HostPath has looked in.
  std::unordered_map<std::wstring, std::vector<ListedEntry>> base_directories_;
};

// A file's name from the board put on stable storage when Windows allows it: the directory
// opened for writing and flushed. Nothing when the directory may not be opened so.
void FlushDirectory(const std::wstring& dir);

// How often, and how long between, an operation refused because another program holds the
// file (a sharing or lock violation) is tried again.
inline constexpr int kHeldRetries = 20;
inline constexpr DWORD kHeldPauseMs = 50;

}  // namespace truvo::platform
