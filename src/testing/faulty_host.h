#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dos/error_number.h"
#include "platform/host.h"

namespace truvo::testing {

// The host calls a fault can take: those of the Host interface that act on a file.
enum class HostCall {
  kOpen,
  kClose,
  kReadAt,
  kWrite,
  kCut,
  kSeek,
  kSize,
  kIsCharDevice,
  kDelete,
  kRename,
  kWaitForWriters,
  kSync,
  kLockBoard,
};

// Which of the matching calls fail: the nth (1 is the first), or every one.
struct Occurrence {
  int nth;
};
inline constexpr Occurrence kEveryCall{0};
constexpr Occurrence Nth(int n) { return Occurrence{n}; }

// A fault that runs out of memory, as an allocation would, instead of raising a number.
struct OutOfMemory {};

// Every file the fault's call reaches.
inline constexpr char kAnyFile[] = "";

// A call that fails: `call` on a file whose name (as the run opened, deleted, renamed or
// locked it) contains `file_name_part`, at the given occurrence of such calls, raising
// `raises`. A close closes the file first, then fails; every other call fails before it
// acts.
struct HostFault {
  HostCall call;
  std::string file_name_part;
  Occurrence occurrence;
  std::variant<ErrorNumber, OutOfMemory> raises;
};

// Any host, with faults injected: each call of the Host interface goes to `inner`, but
// the calls on files fail as the armed faults say. It names no host type, so that it
// wraps the real host, the check's read-only host or a test's own alike.
class FaultyHost : public platform::Host {
 public:
  explicit FaultyHost(platform::Host& inner) : inner_(inner) {}

  platform::Handle Open(std::string_view name, platform::Access access,
                        platform::IfMissing if_missing) override;
  void Close(platform::Handle handle) override;
  std::size_t ReadAt(platform::Handle handle, std::uint64_t offset, char* buffer,
                     std::size_t size) override;
  std::size_t Write(platform::Handle handle, const char* data, std::size_t size) override;
  void Cut(platform::Handle handle) override;
  void Seek(platform::Handle handle, std::uint64_t offset) override;
  std::uint64_t Size(platform::Handle handle) override;
  bool IsCharDevice(platform::Handle handle) override;
  bool Delete(std::string_view name, platform::Handle only_if_open_as) override;
  platform::Renamed Rename(std::string_view name, std::string_view new_name,
                           platform::Handle only_if_open_as) override;
  bool WaitForWriters(platform::Handle handle) override;
  void Sync(platform::Handle handle) override;
  std::optional<platform::LockHolder> LockBoard(std::string_view name) override;
  void ChangeDrive(std::string_view directory) override { inner_.ChangeDrive(directory); }
  std::string HostPath(std::string_view name) override { return inner_.HostPath(name); }
  void SystemLog(platform::LogPriority priority, std::string_view line) override {
    inner_.SystemLog(priority, line);
  }
  const std::vector<std::string>& Environment() override { return inner_.Environment(); }
  platform::Date Today() override { return inner_.Today(); }
  platform::Terminal* Console() override { return inner_.Console(); }

  // From now on, the calls `fault` names fail; occurrences count from here.
  void Fail(HostFault fault) { faults_.push_back({std::move(fault), 0}); }
  void ClearFaults() { faults_.clear(); }

 protected:
  // Raises what the first fault that takes this call of `call` on `name` raises.
  void MayFail(HostCall call, std::string_view name);
  void MayFail(HostCall call, platform::Handle handle) { MayFail(call, NameOf(handle)); }
  // The name a handle was opened by.
  const std::string& NameOf(platform::Handle handle) { return names_[handle]; }
  platform::Host& inner() { return inner_; }

 private:
  struct Armed {
    HostFault fault;
    int seen;  // the matching calls so far
  };

  platform::Host& inner_;
  std::map<platform::Handle, std::string> names_;
  std::vector<Armed> faults_;
};

}  // namespace truvo::testing
