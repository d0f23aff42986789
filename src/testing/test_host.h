#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/dos/error_number.h"
#include "platform/posix/posix_host.h"
#include "testing/fake_terminal.h"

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

// The date every TestHost gives, and the banner a log's entry starts with on it.
inline constexpr platform::Date kTestDate{2026, 3, 7};
inline constexpr char kTestBanner[] = "----- 03-07-2026 -----\r\n";

// The real host layer for files (tests run against real temporary directories), with a
// given environment, a fixed date, a fake screen and injected faults.
class TestHost : public platform::PosixHost {
 public:
  // `act_as` kBoardUser: a root run as the binary makes it (see acting_user.h).
  explicit TestHost(std::vector<std::string> environment = {},
                    std::unique_ptr<FakeTerminal> screen = nullptr,
                    platform::ActAs act_as = platform::ActAs::kStartingUser);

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
  bool Rename(std::string_view name, std::string_view new_name,
              platform::Handle only_if_open_as) override;
  bool WaitForWriters(platform::Handle handle) override;
  void Sync(platform::Handle handle) override;
  std::optional<platform::LockHolder> LockBoard(std::string_view name) override;
  platform::Date Today() override { return date; }

  FakeTerminal* screen() { return screen_; }

  // From now on, the calls `fault` names fail; occurrences count from here.
  void Fail(HostFault fault) { faults_.push_back({std::move(fault), 0}); }
  void ClearFaults() { faults_.clear(); }

  platform::Date date = kTestDate;
  // Bytes the disk still takes for files to grow by; writes beyond it come up short (bytes
  // written over a file's own take none). Unset: no limit.
  std::optional<long long> disk_room;
  // Runs before each read of a file whose name (as opened) contains `read_key`, as a
  // board program might write it meanwhile.
  std::string read_key;
  std::function<void()> before_read;
  // Runs before each rename, as another program might act meanwhile.
  std::function<void()> before_rename;
  int writes = 0;
  // What reached stable storage and the names changed, in order: "sync NAME SIZE" (the
  // file's size as it was synced), "rename NAME", "delete NAME", names as opened.
  std::vector<std::string> events;

 private:
  struct Armed {
    HostFault fault;
    int seen;  // the matching calls so far
  };
  // Raises what the first fault that takes this call of `call` on `name` raises.
  void MayFail(HostCall call, std::string_view name);
  void MayFail(HostCall call, platform::Handle handle) { MayFail(call, names_[handle]); }

  FakeTerminal* screen_;
  std::map<platform::Handle, std::string> names_;
  std::vector<Armed> faults_;
};

}  // namespace truvo::testing
