/*
 * Puts a real host behind test controls: TestHost's operations run a test's callback or give a
 * planned fault its chance, note renames, deletes and syncs in `events`, and then go on to `real`.
 * RealTestHost supplies `real`, from which FaultyHost and screen_ are then initialised. Write can
 * also play a disk that has limited room.
 */
#include "testing/test_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace truvo::testing {

// The shared_ptr keeps the lambda copyable, which capturing the unique_ptr itself would not. The
// screen is handed over on the first call; a later call would return null.
RealTestHost::RealTestHost(std::vector<std::string> environment,
                           std::unique_ptr<FakeTerminal> screen, platform::ActAs act_as)
    : real(
          std::move(environment),
          [s = std::make_shared<std::unique_ptr<FakeTerminal>>(std::move(
               screen))]() -> std::unique_ptr<platform::Terminal> { return std::move(*s); },
          {}, act_as) {}

TestHost::TestHost(std::vector<std::string> environment, std::unique_ptr<FakeTerminal> screen,
                   platform::ActAs act_as)
    : RealTestHost(std::move(environment), std::move(screen), act_as),
      FaultyHost(real),
      screen_(static_cast<FakeTerminal*>(real.Console())) {}

// The callback runs ahead of the fault check, so it also runs for a rename that is made to fail.
// The event is noted before the real call and so records an attempt, not a success.
platform::Renamed TestHost::Rename(std::string_view name, std::string_view new_name,
                                   platform::Handle only_if_open_as) {
  if (before_rename) before_rename();
  MayFail(HostCall::kRename, name);
  events.push_back("rename " + std::string(name));
  return real.Rename(name, new_name, only_if_open_as);
}

std::size_t TestHost::ReadAt(platform::Handle handle, std::uint64_t offset, char* buffer,
                             std::size_t size) {
  if (before_read && NameOf(handle).find(read_key) != std::string::npos) before_read();
  return FaultyHost::ReadAt(handle, offset, buffer, size);
}

bool TestHost::Delete(std::string_view name, platform::Handle only_if_open_as) {
  MayFail(HostCall::kDelete, name);
  events.push_back("delete " + std::string(name));
  return real.Delete(name, only_if_open_as);
}

// The event carries the file's size at that moment, as in "sync NAME 120", or -1 if fstat fails,
// so a test can tell what had been written before the sync.
void TestHost::Sync(platform::Handle handle) {
  MayFail(HostCall::kSync, handle);
  struct stat st {};
  // Straight to the OS: the size is the test's question, not a call of the run.
  const long long size = ::fstat(handle, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  events.push_back("sync " + NameOf(handle) + " " + std::to_string(size));
  real.Sync(handle);
}

// `writes` also counts calls that then fail.
std::size_t TestHost::Write(platform::Handle handle, const char* data, std::size_t size) {
  ++writes;
  MayFail(HostCall::kWrite, handle);
  if (!disk_room) return real.Write(handle, data, size);
  // Only what the file grows by takes room.
  struct stat st {};
  const off_t at = ::lseek(handle, 0, SEEK_CUR);
  const long long length = ::fstat(handle, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  // For a 100-byte file at offset 90, writing 30 bytes overwrites 10 and grows it by 20. With room
  // for 15, 30 - 20 + 15 = 25 bytes are written.
  const long long over = std::max(0LL, length - static_cast<long long>(at));
  const long long grows = std::max(0LL, static_cast<long long>(size) - over);
  if (grows > *disk_room) {
    const auto fits = static_cast<std::size_t>(static_cast<long long>(size) - grows + *disk_room);
    // Later writes can still overwrite existing bytes, but no longer extend the file.
    disk_room = 0;
    return real.Write(handle, data, fits);
  }
  *disk_room -= grows;
  return real.Write(handle, data, size);
}

}  // namespace truvo::testing
