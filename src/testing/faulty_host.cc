/*
 * Holds each file call against the armed faults and passes it on to the wrapped host. Open keeps
 * the file's name under its handle, so that later calls, which bring only a handle, can still be
 * matched by name. A fault that fires leaves by exception, so the wrapped host is not reached,
 * except by Close, which goes there first.
 */
#include "testing/faulty_host.h"

#include <new>

#include "platform/dos/run_error.h"

namespace truvo::testing {

void FaultyHost::MayFail(HostCall call, std::string_view name) {
  // Every fault that matches counts the call, whichever of them takes it.
  const Armed* taken = nullptr;
  for (Armed& armed : faults_) {
    const HostFault& fault = armed.fault;
    if (fault.call != call || name.find(fault.file_name_part) == std::string_view::npos) {
      continue;
    }
    // With Nth(1) and Nth(2) armed for the same calls, the first call takes the one fault and
    // brings the other to 1; the second call brings that to 2 and takes it.
    ++armed.seen;
    const int nth = fault.occurrence.nth;
    // The earliest armed fault wins. kEveryCall needs its own test, since its 0 can't equal a
    // count that is at least 1 here.
    if (taken == nullptr && (nth == kEveryCall.nth || nth == armed.seen)) taken = &armed;
  }
  if (taken == nullptr) return;
  if (std::holds_alternative<OutOfMemory>(taken->fault.raises)) throw std::bad_alloc();
  Raise(std::get<ErrorNumber>(taken->fault.raises));
}

platform::Handle FaultyHost::Open(std::string_view name, platform::Access access,
                                  platform::IfMissing if_missing) {
  MayFail(HostCall::kOpen, name);
  const platform::Handle handle = inner_.Open(name, access, if_missing);
  // Entries stay after a close; a handle value given out again gets its new name here.
  if (handle != platform::kNoHandle) names_[handle] = std::string(name);
  return handle;
}

void FaultyHost::Close(platform::Handle handle) {
  inner_.Close(handle);
  // The name is still in the map, so the fault can be matched although the handle is already
  // closed.
  MayFail(HostCall::kClose, handle);
}

std::size_t FaultyHost::ReadAt(platform::Handle handle, std::uint64_t offset, char* buffer,
                               std::size_t size) {
  MayFail(HostCall::kReadAt, handle);
  return inner_.ReadAt(handle, offset, buffer, size);
}

std::size_t FaultyHost::Write(platform::Handle handle, const char* data, std::size_t size) {
  MayFail(HostCall::kWrite, handle);
  return inner_.Write(handle, data, size);
}

void FaultyHost::Cut(platform::Handle handle) {
  MayFail(HostCall::kCut, handle);
  inner_.Cut(handle);
}

void FaultyHost::Seek(platform::Handle handle, std::uint64_t offset) {
  MayFail(HostCall::kSeek, handle);
  inner_.Seek(handle, offset);
}

std::uint64_t FaultyHost::Size(platform::Handle handle) {
  MayFail(HostCall::kSize, handle);
  return inner_.Size(handle);
}

bool FaultyHost::IsCharDevice(platform::Handle handle) {
  MayFail(HostCall::kIsCharDevice, handle);
  return inner_.IsCharDevice(handle);
}

bool FaultyHost::Delete(std::string_view name, platform::Handle only_if_open_as) {
  MayFail(HostCall::kDelete, name);
  return inner_.Delete(name, only_if_open_as);
}

platform::Renamed FaultyHost::Rename(std::string_view name, std::string_view new_name,
                                     platform::Handle only_if_open_as) {
  // Only the old name is matched; a fault on the new name does not fire here.
  MayFail(HostCall::kRename, name);
  return inner_.Rename(name, new_name, only_if_open_as);
}

bool FaultyHost::WaitForWriters(platform::Handle handle) {
  MayFail(HostCall::kWaitForWriters, handle);
  return inner_.WaitForWriters(handle);
}

void FaultyHost::Sync(platform::Handle handle) {
  MayFail(HostCall::kSync, handle);
  inner_.Sync(handle);
}

std::optional<platform::LockHolder> FaultyHost::LockBoard(std::string_view name) {
  MayFail(HostCall::kLockBoard, name);
  return inner_.LockBoard(name);
}

}  // namespace truvo::testing
