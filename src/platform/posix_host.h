#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host.h"
#include "platform/names.h"
#include "platform/walk.h"

namespace truvo::platform {

// The host layer on Linux: DOS-style names resolved against the host file system, DOS
// drives through DOSDRIVE_X variables, the terminal opened directly. Every system call
// goes through the table of platform/syscalls.h.
class PosixHost : public Host {
 public:
  // `environment` is the process's entry list; `open_terminal` is asked once, on the first
  // console use, and may give null.
  PosixHost(std::vector<std::string> environment, std::function<Terminal*()> open_terminal);
  ~PosixHost() override;

  Handle Open(std::string_view name, Access access, bool create) override;
  void Close(Handle handle) override;
  std::size_t Read(Handle handle, char* buffer, std::size_t size) override;
  std::size_t ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) override;
  std::size_t Write(Handle handle, const char* data, std::size_t size) override;
  void Cut(Handle handle) override;
  void Seek(Handle handle, std::uint64_t offset) override;
  std::uint64_t Size(Handle handle) override;
  bool IsCharDevice(Handle handle) override;
  std::vector<std::string> FindFiles(std::string_view pattern) override;
  bool Delete(std::string_view name, Handle only_if_open_as = kNoHandle) override;
  bool Rename(std::string_view name, std::string_view new_name, Handle only_if_open_as) override;
  bool WaitForWriters(Handle handle) override;
  void Sync(Handle handle) override;
  void LockDirectory(std::string_view name) override;
  void ChangeDrive(std::string_view directory) override;
  std::string HostPath(std::string_view name) override;
  void SystemLog(LogPriority priority, std::string_view line) override;
  const std::vector<std::string>& Environment() override { return environment_; }
  Date Today() override;
  Terminal* Console() override;

  ResolvedName Resolve(std::string_view name) const;

  // What Open would raise for `name`, found without opening it for writing or creating
  // anything: the file's state when it can be opened so.
  struct FileState {
    bool exists;
    bool device;
    std::uint64_t size;
  };
  FileState CheckOpen(std::string_view name, Access access, bool create);
  // What Delete would raise, without deleting: the host path it would remove, or "" when
  // the name stands for another file than the one open under `only_if_open_as`.
  std::string CheckDelete(std::string_view name, Handle only_if_open_as = kNoHandle);
  // What Rename would raise, without renaming: the host paths it would move from and to,
  // or none when `name` stands for another file than the one open under `only_if_open_as`.
  // `gone` tells of a host path that is taken but counts as free.
  struct RenamePaths {
    std::string from;
    std::string to;
  };
  std::optional<RenamePaths> CheckRename(
      std::string_view name, std::string_view new_name, Handle only_if_open_as,
      const std::function<bool(const std::string&)>& gone = nullptr);
  // What LockDirectory would raise before it waits for the lock.
  void CheckDirectory(std::string_view name);

  // The link or file the last refusal (75) was about, if a refusal was raised.
  const std::optional<Refusal>& LastRefusal() const { return refused_; }

 private:
  struct OpenFile {
    bool device;     // a character device (run log only): EAGAIN there means "nothing yet"
    Fd created_dir;  // the directory whose entry Open made, until it is synced
  };
  OpenFile& Known(Handle handle);
  WalkedName Walk(std::string_view name);
  int OpenDirectory(std::string_view name);
  // Refuses what a board file must not be, for `access` (75); true for a character device
  // where one is taken (the run log's, which the file layer refuses on its own terms).
  bool CheckKind(const WalkedName& walked, const struct stat& st, Access access);
  // The walked name of a file Delete may remove, or not `found` when it names another
  // file than the one open under `only_if_open_as`.
  WalkedName PrepareDelete(std::string_view name, Handle only_if_open_as);
  // The walked name of a file Rename may move, and the new entry; none when it names
  // another file than the one open under `only_if_open_as`.
  struct RenameWalk {
    WalkedName from;
    std::string to_entry;
    std::string to_path;
  };
  std::optional<RenameWalk> PrepareRename(std::string_view name, std::string_view new_name,
                                          Handle only_if_open_as,
                                          const std::function<bool(const std::string&)>& gone);

  std::vector<std::string> environment_;
  std::function<Terminal*()> open_terminal_;
  bool terminal_asked_ = false;
  std::unique_ptr<Terminal> terminal_;
  std::unordered_map<Handle, OpenFile> open_;
  Handle lock_ = kNoHandle;
  char current_drive_ = 0;
  std::optional<Refusal> refused_;
};

}  // namespace truvo::platform
