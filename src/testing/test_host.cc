#include "testing/test_host.h"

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
  names_[handle] = std::string(name);
  return handle;
}

void TestHost::Close(platform::Handle handle) {
  PosixHost::Close(handle);
  if (close_failure) Raise(static_cast<ErrorNumber>(*close_failure));
}

std::vector<std::string> TestHost::FindFiles(std::string_view pattern) {
  if (before_find) before_find();
  return PosixHost::FindFiles(pattern);
}

bool TestHost::Rename(std::string_view name, std::string_view new_name,
                      platform::Handle only_if_open_as) {
  if (before_rename) before_rename();
  return PosixHost::Rename(name, new_name, only_if_open_as);
}

std::size_t TestHost::Write(platform::Handle handle, const char* data, std::size_t size) {
  ++writes;
  for (const auto& [key, number] : write_failures) {
    if (names_[handle].find(key) != std::string::npos) Raise(static_cast<ErrorNumber>(number));
  }
  if (disk_room && static_cast<long long>(size) > *disk_room) {
    std::size_t stored = PosixHost::Write(handle, data, static_cast<std::size_t>(*disk_room));
    disk_room = 0;
    return stored;
  }
  if (disk_room) *disk_room -= static_cast<long long>(size);
  return PosixHost::Write(handle, data, size);
}

}  // namespace truvo::testing
