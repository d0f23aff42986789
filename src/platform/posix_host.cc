#include "platform/posix_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/retry.h"
#include "platform/syscalls.h"

namespace truvo::platform {
namespace {

// Waiting for the holder of a lease on a file: this many pauses of this length.
constexpr int kLeaseWaits = 300;
constexpr long kLeasePauseNs = 10'000'000;

struct stat StatOf(Handle handle) {
  struct stat st {};
  if (Retrying([&] { return sys.fstat(handle, &st); }) != 0) RaiseErrno(errno, Site::kOther);
  return st;
}

// Whether `path` is an ordinary file. A file that is gone is not; a failure to tell is
// raised, never taken for an answer.
bool IsRegular(const std::string& path) {
  struct stat st {};
  if (Retrying([&] { return sys.stat(path.c_str(), &st); }) == 0) return S_ISREG(st.st_mode);
  if (errno == ENOENT) return false;
  RaiseErrno(errno, Site::kLastComponent);
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Syncing is not possible on every kind of file; that is not a failure of the run.
bool CannotSync(int err) { return err == EINVAL || err == EROFS || err == ENOTSUP; }

void SyncDirectory(const std::string& dir) {
  int fd = Retrying([&] { return sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) RaiseErrno(errno, Site::kDirectoryComponent);
  int synced = Retrying([&] { return sys.fsync(fd); });
  int err = errno;
  sys.close(fd);
  if (synced != 0 && !CannotSync(err)) RaiseErrno(err, Site::kWrite);
}

}  // namespace

PosixHost::PosixHost(std::vector<std::string> environment, std::function<Terminal*()> open_terminal)
    : environment_(std::move(environment)), open_terminal_(std::move(open_terminal)) {}

PosixHost::~PosixHost() {
  if (lock_ != kNoHandle) sys.close(lock_);
}

ResolvedName PosixHost::Resolve(std::string_view name) const {
  return ResolveName(
      name, [this](std::string_view var) { return LookupEntry(environment_, var); },
      current_drive_);
}

void PosixHost::ChangeDrive(std::string_view directory) {
  if (char drive = DriveOf(directory)) current_drive_ = drive;
}

PosixHost::OpenFile& PosixHost::Known(Handle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) RaiseDos(dos::kInvalidFunction);
  return it->second;
}

Handle PosixHost::Open(std::string_view name, Access access, bool create) {
  ResolvedName resolved = Resolve(name);
  // Opened non-blocking so that a FIFO or device never holds the run up; a regular file is
  // switched back to blocking below.
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (access) {
    case Access::kRead:
      flags |= O_RDONLY;
      break;
    case Access::kWrite:
      flags |= O_WRONLY;
      break;
    case Access::kReadWrite:
      flags |= O_RDWR;
      break;
    case Access::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
  }
  if (!resolved.exists) {
    if (!create) RaiseDos(dos::kFileNotFound);
    flags |= O_CREAT;
  }
  int fd = -1;
  for (int attempt = 1; fd < 0; ++attempt) {
    // EAGAIN here is a lease being broken: the holder is told, and is given a few seconds
    // to give way.
    fd = Retrying([&] { return sys.open(resolved.path.c_str(), flags, 0666); }, kLeaseWaits,
                  kLeasePauseNs);
    if (fd >= 0) break;
    if (errno != ENOENT) RaiseErrno(errno, Site::kLastComponent);
    // With O_CREAT, ENOENT means a directory on the way is gone.
    if (flags & O_CREAT) RaiseDos(dos::kPathNotFound);
    // The name was there a moment ago. It is "not found" only if it is gone now, or is
    // a link to nothing; otherwise the open is tried again.
    struct stat st {};
    if (Retrying([&] { return sys.lstat(resolved.path.c_str(), &st); }) != 0) {
      RaiseErrno(errno, Site::kLastComponent);
    }
    if (S_ISLNK(st.st_mode)) RaiseDos(dos::kFileNotFound);
    if (attempt == kMaxAttempts) RaiseDos(dos::kPathNotFound);
  }
  try {
    struct stat st = StatOf(fd);
    if (S_ISDIR(st.st_mode)) RaiseDos(dos::kAccessDenied);
    OpenFile file{!S_ISREG(st.st_mode), ""};
    if (!file.device) {
      int status = Retrying([&] { return sys.fcntl(fd, F_GETFL, 0); });
      if (status < 0 ||
          Retrying([&] { return sys.fcntl(fd, F_SETFL, status & ~O_NONBLOCK); }) != 0) {
        RaiseErrno(errno, Site::kOther);
      }
    }
    if (flags & O_CREAT) file.created_dir = ParentOf(resolved.path);
    open_[fd] = std::move(file);
  } catch (...) {
    sys.close(fd);
    throw;
  }
  return fd;
}

void PosixHost::Close(Handle handle) {
  open_.erase(handle);
  // The descriptor is released even when close reports EINTR; it must not be closed twice.
  if (sys.close(handle) != 0 && errno != EINTR) RaiseErrno(errno, Site::kWrite);
}

// Reads until `size` bytes or the true end, whatever `read_some` (one system read of the
// rest of the request, after the `got` bytes already read) transfers at a time.
template <typename ReadSome>
std::size_t ReadFully(bool device, std::size_t size, ReadSome read_some) {
  std::size_t got = 0;
  int interruptions = 0, waits = 0;
  while (got < size) {
    ssize_t n = read_some(got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      interruptions = waits = 0;
      continue;
    }
    if (n == 0) break;  // the true end
    if (errno == EINTR && ++interruptions < kMaxAttempts) continue;
    if (IsAgain(errno)) {
      // A device or FIFO with nothing to give yet reads as its end, never as a wait.
      if (device) break;
      if (++waits < kMaxAttempts) {
        PauseBeforeRetry();
        continue;
      }
    }
    RaiseErrno(errno, Site::kRead);
  }
  return got;
}

std::size_t PosixHost::Read(Handle handle, char* buffer, std::size_t size) {
  return ReadFully(Known(handle).device, size,
                   [&](std::size_t got) { return sys.read(handle, buffer + got, size - got); });
}

std::size_t PosixHost::ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) {
  return ReadFully(Known(handle).device, size, [&](std::size_t got) {
    return sys.pread(handle, buffer + got, size - got, static_cast<off_t>(offset + got));
  });
}

std::size_t PosixHost::Write(Handle handle, const char* data, std::size_t size) {
  std::size_t stored = 0;
  int interruptions = 0, waits = 0;
  while (stored < size) {
    ssize_t put = sys.write(handle, data + stored, size - stored);
    if (put > 0) {
      stored += static_cast<std::size_t>(put);
      interruptions = waits = 0;
      continue;
    }
    if (put == 0) break;  // nothing taken: no room
    if (errno == EINTR && ++interruptions < kMaxAttempts) continue;
    if (IsAgain(errno) && ++waits < kMaxAttempts) {
      PauseBeforeRetry();
      continue;
    }
    // No room (a full disk, a quota, a file-size limit) is a short write, error 61.
    if (IsNoRoom(errno)) break;
    RaiseErrno(errno, Site::kWrite);
  }
  return stored;
}

void PosixHost::Cut(Handle handle) {
  if (Known(handle).device) return;
  off_t at = Retrying([&] { return sys.lseek(handle, 0, SEEK_CUR); });
  if (at < 0 || Retrying([&] { return sys.ftruncate(handle, at); }) != 0) {
    RaiseErrno(errno, Site::kWrite);
  }
}

void PosixHost::Seek(Handle handle, std::uint64_t offset) {
  if (Retrying([&] { return sys.lseek(handle, static_cast<off_t>(offset), SEEK_SET); }) < 0) {
    RaiseErrno(errno, Site::kRead);
  }
}

std::uint64_t PosixHost::Size(Handle handle) {
  return static_cast<std::uint64_t>(StatOf(handle).st_size);
}

bool PosixHost::IsCharDevice(Handle handle) { return Known(handle).device; }

std::vector<std::string> PosixHost::FindFiles(std::string_view pattern) {
  std::size_t dir_length = DirectoryPartLength(pattern);
  std::string_view leaf = pattern.substr(dir_length);
  std::vector<std::string> found;
  if (!HasWildcard(leaf)) {
    ResolvedName file = Resolve(pattern);
    if (file.exists && IsRegular(file.path)) {
      found.push_back(file.path.substr(file.path.rfind('/') + 1));
    }
    return found;
  }
  std::string_view dir_part = pattern.substr(0, dir_length);
  std::string dir = ".";
  if (!dir_part.empty()) {
    ResolvedName resolved = Resolve(dir_part);
    if (!resolved.exists) RaiseDos(dos::kPathNotFound);
    dir = resolved.path;
  }
  for (const std::string& entry : ListDirectory(dir)) {
    if (entry.empty() || entry[0] == '.' || !WildcardMatch(leaf, entry)) continue;
    if (IsRegular(dir + "/" + entry)) found.push_back(entry);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string PosixHost::CheckDelete(std::string_view name, Handle only_if_open_as) {
  ResolvedName resolved = Resolve(name);
  if (!resolved.exists) RaiseDos(dos::kFileNotFound);
  struct stat named {};
  if (Retrying([&] { return sys.stat(resolved.path.c_str(), &named); }) != 0) {
    RaiseErrno(errno, Site::kLastComponent);
  }
  if (only_if_open_as != kNoHandle) {
    struct stat open = StatOf(only_if_open_as);
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) return {};
  }
  // DOS refuses to delete a read-only file: one with no write permission at all, or one
  // this user could not open for writing.
  if ((named.st_mode & 0222) == 0) RaiseDos(dos::kAccessDenied);
  if (Retrying([&] { return sys.faccessat(AT_FDCWD, resolved.path.c_str(), W_OK, AT_EACCESS); }) !=
          0 &&
      errno != EROFS) {
    RaiseErrno(errno, Site::kLastComponent);
  }
  return resolved.path;
}

bool PosixHost::Delete(std::string_view name, Handle only_if_open_as) {
  const std::string path = CheckDelete(name, only_if_open_as);
  if (path.empty()) return false;
  if (Retrying([&] { return sys.unlink(path.c_str()); }) != 0) {
    RaiseErrno(errno, Site::kLastComponent);
  }
  return true;
}

PosixHost::FileState PosixHost::CheckOpen(std::string_view name, Access access, bool create) {
  ResolvedName resolved = Resolve(name);
  if (!resolved.exists) {
    if (!create) RaiseDos(dos::kFileNotFound);
    // Creating takes a directory this user may write in.
    if (Retrying([&] {
          return sys.faccessat(AT_FDCWD, ParentOf(resolved.path).c_str(), W_OK | X_OK, AT_EACCESS);
        }) != 0) {
      RaiseErrno(errno, Site::kLastComponent);
    }
    return {false, false, 0};
  }
  struct stat st {};
  if (Retrying([&] { return sys.stat(resolved.path.c_str(), &st); }) != 0) {
    // Gone, or a link to nothing, which open creates through.
    if (errno == ENOENT) {
      if (!create) RaiseDos(dos::kFileNotFound);
      return {false, false, 0};
    }
    RaiseErrno(errno, Site::kLastComponent);
  }
  if (S_ISDIR(st.st_mode)) RaiseDos(dos::kAccessDenied);
  const int mode = access == Access::kRead        ? R_OK
                   : access == Access::kReadWrite ? R_OK | W_OK
                                                  : W_OK;
  if (Retrying([&] { return sys.faccessat(AT_FDCWD, resolved.path.c_str(), mode, AT_EACCESS); }) !=
      0) {
    RaiseErrno(errno, Site::kLastComponent);
  }
  return {true, !S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

void PosixHost::Sync(Handle handle) {
  OpenFile& file = Known(handle);
  if (file.device) return;
  if (Retrying([&] { return sys.fdatasync(handle); }) != 0 && !CannotSync(errno)) {
    RaiseErrno(errno, Site::kWrite);
  }
  if (!file.created_dir.empty()) {
    SyncDirectory(file.created_dir);
    file.created_dir.clear();
  }
}

void PosixHost::SystemLog(std::string_view line) { sys.system_log(std::string(line).c_str()); }

Date PosixHost::Today() {
  time_t now = sys.time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Terminal* PosixHost::Console() {
  if (!terminal_asked_) {
    terminal_asked_ = true;
    terminal_.reset(open_terminal_ ? open_terminal_() : nullptr);
  }
  return terminal_.get();
}

}  // namespace truvo::platform
