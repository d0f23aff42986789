#include "check/read_only_host.h"

#include <algorithm>

#include "platform/dos/run_error.h"
#include "platform/sys/errors.h"

namespace truvo::check {

using platform::RaiseDos;
namespace dos = platform::dos;

ReadOnlyHost::ReadOnlyHost(std::vector<std::string> environment) : real_(std::move(environment)) {}

namespace {

// Reading what was written but not kept: the check cannot follow the run there.
constexpr ErrorNumber kNotKept = ErrorNumber::kDeviceIoError;

}  // namespace

ReadOnlyHost::Written* ReadOnlyHost::FindWritten(Handle handle) {
  auto it = written_.find(handle);
  return it == written_.end() ? nullptr : &it->second;
}

void ReadOnlyHost::Mark(const Written& file) {
  Change& change = changes_[file.change];
  change.kept = file.kept;
  if (change.kind != Change::Kind::kCreate) {
    change.kind = file.kept < file.original ? Change::Kind::kReplace : Change::Kind::kAppend;
  }
}

Handle ReadOnlyHost::Open(std::string_view name, Access access, IfMissing if_missing) {
  const bool read_only = access == Access::kRead && if_missing == IfMissing::kFail;
  // Only a file opened for reading and writing is read back, besides one opened to read.
  platform::CheckingHost::OpenCheck check =
      real_.CheckOpen(name, access, if_missing, read_only || access == Access::kReadWrite, names_);
  if (read_only) return check.read;
  Written file{.real = check.read,
               .device = check.device,
               .append = access == Access::kAppend,
               .original = check.size,
               .kept = check.size,
               .position = 0,
               .change = changes_.size()};
  changes_.push_back({check.exists ? Change::Kind::kAppend : Change::Kind::kCreate,
                      std::string(name), std::move(check.path), file.kept, ""});
  const Handle handle = next_handle_++;
  written_.emplace(handle, file);
  return handle;
}

void ReadOnlyHost::Close(Handle handle) {
  Written* file = FindWritten(handle);
  if (file == nullptr) return real_.Close(handle);
  const Handle real = file->real;
  written_.erase(handle);
  if (real != kNoHandle) real_.Close(real);
}

std::size_t ReadOnlyHost::ReadWritten(Written& file, std::uint64_t offset, char* buffer,
                                      std::size_t size) {
  if (file.device) return 0;
  std::size_t got = 0;
  if (offset < file.kept) {
    // Old content is read back only where the file was opened for reading too.
    if (file.real == kNoHandle) return 0;
    got = real_.ReadAt(file.real, offset, buffer,
                       static_cast<std::size_t>(std::min<std::uint64_t>(size, file.kept - offset)));
    if (offset + got < file.kept) return got;  // it ended early
  }
  const std::string& bytes = changes_[file.change].bytes;
  const std::uint64_t at = offset + got - file.kept;
  if (at >= bytes.size() && changes_[file.change].dropped != 0) Raise(kNotKept);
  if (at >= bytes.size()) return got;
  const std::size_t more = std::min<std::size_t>(size - got, bytes.size() - at);
  std::copy_n(bytes.data() + at, more, buffer + got);
  return got + more;
}

std::size_t ReadOnlyHost::ReadAt(Handle handle, std::uint64_t offset, char* buffer,
                                 std::size_t size) {
  Written* file = FindWritten(handle);
  if (file == nullptr) return real_.ReadAt(handle, offset, buffer, size);
  return ReadWritten(*file, offset, buffer, size);
}

std::size_t ReadOnlyHost::Write(Handle handle, const char* data, std::size_t size) {
  Written* file = FindWritten(handle);
  if (file == nullptr) RaiseDos(dos::kAccessDenied);  // open for reading only
  Change& change = changes_[file->change];
  std::string& bytes = change.bytes;
  const std::uint64_t end = file->kept + change.Size();
  std::uint64_t at = file->append || file->device ? end : file->position;
  if (at == end && change.Size() + size > kKeptBytes) {
    // Past what is kept: counted only, never read back.
    const std::size_t keep = bytes.size() < kKeptBytes && change.dropped == 0
                                 ? std::min(size, kKeptBytes - bytes.size())
                                 : 0;
    bytes.append(data, keep);
    change.dropped += size - keep;
    change.dropped_line_ends +=
        static_cast<std::uint64_t>(std::count(data + keep, data + size, '\n'));
    file->position = at + size;
    if (!file->device) Mark(*file);
    return size;
  }
  if (file->device) {
    bytes.append(data, size);
    return size;
  }
  if (change.dropped != 0) {
    // Within what was only counted: the size stays what it was.
    file->position = at + size;
    return size;
  }
  if (at < file->kept) {
    // Old bytes written over: from here on the content is held whole.
    std::string old(static_cast<std::size_t>(file->kept - at), '\0');
    if (file->real != kNoHandle) {
      old.resize(real_.ReadAt(file->real, at, old.data(), old.size()));
    }
    bytes.insert(0, old);
    file->kept = at;
  }
  const std::size_t offset = static_cast<std::size_t>(at - file->kept);
  if (offset > bytes.size()) bytes.resize(offset, '\0');
  bytes.replace(offset, std::min(size, bytes.size() - offset), data, size);
  file->position = at + size;
  Mark(*file);
  return size;
}

void ReadOnlyHost::Cut(Handle handle) {
  Written* file = FindWritten(handle);
  if (file == nullptr) RaiseDos(dos::kAccessDenied);
  if (file->device) return;
  Change& change = changes_[file->change];
  std::string& bytes = change.bytes;
  if (file->position <= file->kept) {
    file->kept = file->position;
    bytes.clear();
    change.dropped = change.dropped_line_ends = 0;
  } else if (file->position - file->kept <= bytes.size()) {
    bytes.resize(static_cast<std::size_t>(file->position - file->kept));
    change.dropped = change.dropped_line_ends = 0;
  } else {
    change.dropped = std::min(change.dropped, file->position - file->kept - bytes.size());
  }
  Mark(*file);
}

void ReadOnlyHost::Seek(Handle handle, std::uint64_t offset) {
  Written* file = FindWritten(handle);
  if (file == nullptr) return real_.Seek(handle, offset);
  file->position = offset;
}

std::uint64_t ReadOnlyHost::Size(Handle handle) {
  Written* file = FindWritten(handle);
  if (file == nullptr) return real_.Size(handle);
  return file->kept + changes_[file->change].Size();
}

bool ReadOnlyHost::IsCharDevice(Handle handle) {
  Written* file = FindWritten(handle);
  return file == nullptr ? real_.IsCharDevice(handle) : file->device;
}

bool ReadOnlyHost::Delete(std::string_view name, Handle only_if_open_as) {
  std::string path = real_.CheckDelete(name, only_if_open_as, names_);
  if (path.empty()) return false;
  names_.renamed.erase(path);
  changes_.push_back({Change::Kind::kDelete, std::string(name), path, 0, ""});
  names_.deleted.insert(std::move(path));
  return true;
}

bool ReadOnlyHost::Rename(std::string_view name, std::string_view new_name,
                          Handle only_if_open_as) {
  std::optional<platform::CheckingHost::RenamePaths> paths =
      real_.CheckRename(name, new_name, only_if_open_as, names_);
  if (!paths) return false;
  changes_.push_back({Change::Kind::kRename, std::string(name), paths->from, 0, "", 0, 0,
                      std::string(new_name), paths->to});
  names_.deleted.insert(paths->from);
  names_.deleted.erase(paths->to);
  names_.renamed[paths->to] = std::string(name);
  return true;
}

}  // namespace truvo::check
