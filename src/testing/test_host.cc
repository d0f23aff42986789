#include "testing/test_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "platform/dos/run_error.h"

namespace truvo::testing {

TestHost::TestHost(std::vector<std::string> environment, std::unique_ptr<FakeTerminal> screen,
                   platform::ActAs act_as)
    : platform::PosixHost(
          std::move(environment),
          [s = std::make_shared<std::unique_ptr<FakeTerminal>>(std::move(
               screen))]() -> std::unique_ptr<platform::Terminal> { return std::move(*s); },
          {}, act_as),
      screen_(nullptr) {
  screen_ = static_cast<FakeTerminal*>(Console());
}

void TestHost::MayFail(HostCall call, std::string_view name) {
  // Every fault that matches counts the call, whichever of them takes it.
  const Armed* taken = nullptr;
  for (Armed& armed : faults_) {
    const HostFault& fault = armed.fault;
    if (fault.call != call || name.find(fault.file_name_part) == std::string_view::npos) {
      continue;
    }
    ++armed.seen;
    const int nth = fault.occurrence.nth;
    if (taken == nullptr && (nth == kEveryCall.nth || nth == armed.seen)) taken = &armed;
  }
  if (taken == nullptr) return;
  if (std::holds_alternative<OutOfMemory>(taken->fault.raises)) throw std::bad_alloc();
  Raise(std::get<ErrorNumber>(taken->fault.raises));
}

platform::Handle TestHost::Open(std::string_view name, platform::Access access,
                                platform::IfMissing if_missing) {
  MayFail(HostCall::kOpen, name);
  platform::Handle handle = PosixHost::Open(name, access, if_missing);
  if (handle != platform::kNoHandle) names_[handle] = std::string(name);
  return handle;
}

void TestHost::Close(platform::Handle handle) {
  PosixHost::Close(handle);
  MayFail(HostCall::kClose, handle);
}

bool TestHost::Rename(std::string_view name, std::string_view new_name,
                      platform::Handle only_if_open_as) {
  if (before_rename) before_rename();
  MayFail(HostCall::kRename, name);
  events.push_back("rename " + std::string(name));
  return PosixHost::Rename(name, new_name, only_if_open_as);
}

std::size_t TestHost::ReadAt(platform::Handle handle, std::uint64_t offset, char* buffer,
                             std::size_t size) {
  if (before_read && names_[handle].find(read_key) != std::string::npos) before_read();
  MayFail(HostCall::kReadAt, handle);
  return PosixHost::ReadAt(handle, offset, buffer, size);
}

bool TestHost::Delete(std::string_view name, platform::Handle only_if_open_as) {
  MayFail(HostCall::kDelete, name);
  events.push_back("delete " + std::string(name));
  return PosixHost::Delete(name, only_if_open_as);
}

void TestHost::Sync(platform::Handle handle) {
  MayFail(HostCall::kSync, handle);
  struct stat st {};
  // Straight to the OS: the size is the test's question, not a call of the run.
  const long long size = ::fstat(handle, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
  events.push_back("sync " + names_[handle] + " " + std::to_string(size));
  PosixHost::Sync(handle);
}

std::size_t TestHost::Write(platform::Handle handle, const char* data, std::size_t size) {
  ++writes;
  MayFail(HostCall::kWrite, handle);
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

void TestHost::Cut(platform::Handle handle) {
  MayFail(HostCall::kCut, handle);
  PosixHost::Cut(handle);
}

void TestHost::Seek(platform::Handle handle, std::uint64_t offset) {
  MayFail(HostCall::kSeek, handle);
  PosixHost::Seek(handle, offset);
}

std::uint64_t TestHost::Size(platform::Handle handle) {
  MayFail(HostCall::kSize, handle);
  return PosixHost::Size(handle);
}

bool TestHost::IsCharDevice(platform::Handle handle) {
  MayFail(HostCall::kIsCharDevice, handle);
  return PosixHost::IsCharDevice(handle);
}

bool TestHost::WaitForWriters(platform::Handle handle) {
  MayFail(HostCall::kWaitForWriters, handle);
  return PosixHost::WaitForWriters(handle);
}

std::optional<platform::LockHolder> TestHost::LockBoard(std::string_view name) {
  MayFail(HostCall::kLockBoard, name);
  return PosixHost::LockBoard(name);
}

}  // namespace truvo::testing
