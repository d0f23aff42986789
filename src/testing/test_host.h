#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/posix_host.h"
#include "testing/fake_terminal.h"

namespace truvo::testing {

// The real host layer for files (tests run against real temporary directories), with a
// given environment, a fixed date, a fake screen and injected faults.
class TestHost : public platform::PosixHost {
 public:
  explicit TestHost(std::vector<std::string> environment = {},
                    std::unique_ptr<FakeTerminal> screen = nullptr);

  platform::Handle Open(std::string_view name, platform::Access access,
                        platform::IfMissing if_missing) override;
  void Close(platform::Handle handle) override;
  std::size_t Write(platform::Handle handle, const char* data, std::size_t size) override;
  bool Rename(std::string_view name, std::string_view new_name,
              platform::Handle only_if_open_as) override;
  std::size_t ReadAt(platform::Handle handle, std::uint64_t offset, char* buffer,
                     std::size_t size) override;
  bool Delete(std::string_view name, platform::Handle only_if_open_as) override;
  void Sync(platform::Handle handle) override;
  platform::Date Today() override { return date; }

  FakeTerminal* screen() { return screen_; }

  platform::Date date{2026, 3, 7};
  // Bytes the disk still takes for files to grow by; writes beyond it come up short (bytes
  // written over a file's own take none). Unset: no limit.
  std::optional<long long> disk_room;
  // Opening a name that contains the key raises the error number given.
  std::map<std::string, int> open_failures;
  // Opening a name that contains one of these runs out of memory.
  std::set<std::string> open_out_of_memory;
  // Writing to a file whose name (as opened) contains the key raises the error number.
  std::map<std::string, int> write_failures;
  // Closing any file raises this error number, when set.
  std::optional<int> close_failure;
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
  std::map<platform::Handle, std::string> names_;
};

}  // namespace truvo::testing
