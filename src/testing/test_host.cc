#include "testing/test_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "platform/dos/run_error.h"

namespace truvo::testing {

TestHost::TestHost(std::vector<std::string> environment, std::unique_ptr<FakeTerminal> screen)
    : platform::PosixHost(std::move(environment),
                          [s = std::make_shared<std::unique_ptr<FakeTerminal>>(std::move(screen))]()
                              -> std::unique_ptr<platform::Terminal> { return std::move(*s); }),
      screen_(nullptr) {
  screen_ = static_cast<FakeTerminal*>(Console());
}

platform::Handle TestHost::Open(std::string_view name, platform::Access access,
                                platform::IfMissing if_missing) {
  for (const std::string& key : open_out_of_memory) {
    if (name.find(key) != std::string_view::npos) throw std::bad_alloc();
  }
  for (const auto& [key, number] : open_failures) {
    if (name.find(key) != std::string_view::npos) Raise(static_cast<ErrorNumber>(number));
  }
  platform::Handle handle = PosixHost::Open(name, access, if_missing);
  if (handle != platform::kNoHandle) names_[handle] = std::string(name);
  return handle;
}

void TestHost::Close(platform::Handle handle) {
  PosixHost::Close(handle);
  if (close_failure) Raise(static_cast<ErrorNumber>(*close_failure));
}

bool TestHost::Rename(std::string_view name, std::string_view new_name,
                      platform::Handle only_if_open_as) {
  if (before_rename) before_rename();
  events.push_back("rename " + std::string(name));
  return PosixHost::Rename(name, new_name, only_if_open_as);
}

std::size_t TestHost::ReadAt(platform::Handle handle, std::uint64_t offset, char* buffer,
                             std::size_t size) {
  if (before_read && names_[handle].find(read_key) != std::string::npos) before_read();
  return PosixHost::ReadAt(handle, offset, buffer, size);
}

bool TestHost::Delete(std::string_view name, platform::Handle only_if_open_as) {
  events.push_back("delete " + std::string(name));
  return PosixHost::Delete(name, only_if_open_as);
}

void TestHost::Sync(platform::Handle handle) {
  struct stat st {};
  // Straight to the OS: the size is the test's question, not a call of the run.
  const long long size = ::fstat(handle, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  events.push_back("sync " + names_[handle] + " " + std::to_string(size));
  PosixHost::Sync(handle);
}

std::size_t TestHost::Write(platform::Handle handle, const char* data, std::size_t size) {
  ++writes;
  for (const auto& [key, number] : write_failures) {
    if (names_[handle].find(key) != std::string::npos) Raise(static_cast<ErrorNumber>(number));
  }
  if (!disk_room) return PosixHost::Write(handle, data, size);
  // Only what the file grows by takes room.
  struct stat st {};
  const off_t at = ::lseek(handle, 0, SEEK_CUR);
  const long long length = ::fstat(handle, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  const long long over = std::max(0LL, length - static_cast<long long>(at));
  const long long grows = std::max(0LL, static_cast<long long>(size) - over);
  if (grows > *disk_room) {
    const auto fits = static_cast<std::size_t>(static_cast<long long>(size) - grows + *disk_room);
    disk_room = 0;
    return PosixHost::Write(handle, data, fits);
  }
  *disk_room -= grows;
  return PosixHost::Write(handle, data, size);
}

}  // namespace truvo::testing
