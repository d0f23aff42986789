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
#include "testing/faulty_host.h"

namespace truvo::testing {

// The date every TestHost gives, and the banner a log's entry starts with on it.
inline constexpr platform::Date kTestDate{2026, 3, 7};
inline constexpr char kTestBanner[] = "----- 03-07-2026 -----\r\n";

// The real host of a test process, which TestHost wraps: made before the wrapper.
struct RealTestHost {
  RealTestHost(std::vector<std::string> environment, std::unique_ptr<FakeTerminal> screen,
               platform::ActAs act_as);
  platform::PosixHost real;
};

// The real host layer for files (tests run against real temporary directories), with a
// given environment, a fixed date, a fake screen and injected faults (FaultyHost).
class TestHost : private RealTestHost, public FaultyHost {
 public:
  // `act_as` kBoardUser: a root run as the binary makes it (see acting_user.h).
  explicit TestHost(std::vector<std::string> environment = {},
                    std::unique_ptr<FakeTerminal> screen = nullptr,
                    platform::ActAs act_as = platform::ActAs::kStartingUser);

  std::size_t ReadAt(platform::Handle handle, std::uint64_t offset, char* buffer,
                     std::size_t size) override;
  std::size_t Write(platform::Handle handle, const char* data, std::size_t size) override;
  bool Delete(std::string_view name, platform::Handle only_if_open_as) override;
  platform::Renamed Rename(std::string_view name, std::string_view new_name,
                           platform::Handle only_if_open_as) override;
  void Sync(platform::Handle handle) override;
  platform::Date Today() override { return date; }

  FakeTerminal* screen() { return screen_; }
  // The real host under the faults.
  platform::PosixHost& Real() { return real; }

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
  FakeTerminal* screen_;
};

}  // namespace truvo::testing
