#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_host.h"

namespace truvo::check {

using platform::Access;
using platform::Handle;
using platform::IfMissing;
using platform::kNoHandle;
using platform::Refusal;
using platform::ResolvedName;

// The names a dry run has changed so far, by host path: the changes it only records.
struct DryRunNames {
  std::set<std::string> deleted;               // deleted, or renamed to another name
  std::map<std::string, std::string> renamed;  // a new host path -> the name it had
  bool Gone(const std::string& path) const { return deleted.count(path) != 0; }
};

// What a dry run asks of the real host: what each change would raise, found without
// making it, each name walked once, by the real host's own walker and rules, and the
// reads of what it opened. It holds the real host rather than being one, so that no
// write, delete, rename or lock can be reached through it. Only truvo-check uses it.
class CheckingHost {
 public:
  // `drives`, when given, is what the walks look the drive variables up in.
  explicit CheckingHost(std::vector<std::string> environment, platform::EnvLookup drives = {},
                        platform::ActAs act_as = platform::ActAs::kStartingUser);

  // As the real host reads: the handles are those CheckOpen opened for reading.
  void Close(Handle handle) { real_.Close(handle); }
  std::size_t ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) {
    return real_.ReadAt(handle, offset, buffer, size);
  }
  void Seek(Handle handle, std::uint64_t offset) { real_.Seek(handle, offset); }
  std::uint64_t Size(Handle handle) { return real_.Size(handle); }
  bool IsCharDevice(Handle handle) { return real_.IsCharDevice(handle); }
  bool WaitForWriters(Handle handle) { return real_.WaitForWriters(handle); }
  void ChangeDrive(std::string_view directory) { real_.ChangeDrive(directory); }
  std::string HostPath(std::string_view name) { return real_.HostPath(name); }
  const std::vector<std::string>& Environment() { return real_.Environment(); }
  platform::Date Today() { return real_.Today(); }
  // Whom the run acts as.
  const platform::RunUser& User() const { return real_.User(); }

  // As ResolveName, a refused link noted in `refused` when given.
  ResolvedName Resolve(std::string_view name, std::optional<Refusal>* refused = nullptr) const;

  // What Open would raise for `name`, found without writing or creating anything, with
  // what the file is when it exists. With `read_back`, an existing file (not a device) is
  // opened for reading under `read`, which is all a read-only open does.
  struct OpenCheck {
    std::string path;  // the host path
    bool exists = false;
    bool device = false;
    std::uint64_t size = 0;
    Handle read = kNoHandle;
  };
  OpenCheck CheckOpen(std::string_view name, Access access, IfMissing if_missing, bool read_back,
                      const DryRunNames& names);
  // What Delete would raise, without deleting: the host path it would remove, or "" when
  // the name stands for another file than the one open under `only_if_open_as`. A file
  // renamed by the dry run is checked where it really is, under its old name.
  std::string CheckDelete(std::string_view name, Handle only_if_open_as, const DryRunNames& names);
  // What Rename would raise or answer, without renaming: the host paths it would move from
  // and to, with kRenamed; kOtherFile when `name` stands for another file than the one open
  // under `only_if_open_as`, kGone when for none.
  struct RenamePaths {
    platform::Renamed renamed;
    std::string from;
    std::string to;
  };
  RenamePaths CheckRename(std::string_view name, std::string_view new_name, Handle only_if_open_as,
                          const DryRunNames& names);
  // What LockBoard would raise before it waits, and who holds the lock now. The lock file
  // is walked and checked as a run checks it but never made, and the lock is only asked
  // about, never taken, so that a check keeps no run waiting.
  struct LockCheck {
    std::string name;  // as the run spelled it
    std::string path;  // the lock file's host path
    bool exists = false;
    std::optional<platform::LockHolder> held;  // by another program, now
  };
  LockCheck CheckLock(std::string_view name);

  // The link or file the last refusal (75) was about, if a refusal was raised.
  const std::optional<Refusal>& LastRefusal() const { return real_.Names().LastRefusal(); }

 private:
  platform::PosixHost real_;
};

}  // namespace truvo::check
