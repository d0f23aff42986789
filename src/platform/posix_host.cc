#include "platform/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"

extern char** environ;

namespace truvo::platform {
namespace {

bool IsRegular(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct stat StatOf(Handle handle) {
  struct stat st {};
  if (fstat(handle, &st) != 0) RaiseErrno(errno, Site::kOther);
  return st;
}

}  // namespace

PosixHost::PosixHost(std::vector<std::string> environment, std::function<Terminal*()> open_terminal)
    : environment_(std::move(environment)), open_terminal_(std::move(open_terminal)) {}

ResolvedName PosixHost::Resolve(std::string_view name) const {
  return ResolveName(name, [this](std::string_view var) { return LookupEntry(environment_, var); });
}

Handle PosixHost::Open(std::string_view name, Access access, bool create) {
  ResolvedName resolved = Resolve(name);
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  flags |= access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  if (!resolved.exists) {
    if (!create) RaiseDos(dos::kFileNotFound);
    flags |= O_CREAT;
  }
  int fd;
  do {
    fd = ::open(resolved.path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RaiseErrno(errno, Site::kLastComponent);
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    RaiseDos(dos::kAccessDenied);
  }
  // Only devices and FIFOs stay non-blocking, so that they never hang the run.
  if (S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void PosixHost::Close(Handle handle) {
  if (::close(handle) != 0 && errno != EINTR) RaiseErrno(errno, Site::kWrite);
}

std::size_t PosixHost::Read(Handle handle, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(handle, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    // A device or FIFO with nothing to give reads as its end, never as a wait.
    if (errno == EAGAIN) return 0;
    RaiseErrno(errno, Site::kRead);
  }
}

std::size_t PosixHost::Write(Handle handle, const char* data, std::size_t size) {
  std::size_t stored = 0;
  while (stored < size) {
    ssize_t put = ::write(handle, data + stored, size - stored);
    if (put > 0) {
      stored += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
    RaiseErrno(errno, Site::kWrite);
  }
  return stored;
}

void PosixHost::Cut(Handle handle) {
  if (!S_ISREG(StatOf(handle).st_mode)) return;
  off_t at = lseek(handle, 0, SEEK_CUR);
  if (at < 0 || ftruncate(handle, at) != 0) RaiseErrno(errno, Site::kWrite);
}

void PosixHost::Seek(Handle handle, std::uint64_t offset) {
  if (lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) RaiseErrno(errno, Site::kRead);
}

std::uint64_t PosixHost::Size(Handle handle) {
  return static_cast<std::uint64_t>(StatOf(handle).st_size);
}

bool PosixHost::IsCharDevice(Handle handle) {
  auto mode = StatOf(handle).st_mode;
  return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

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
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) RaiseErrno(errno, Site::kDirectoryComponent);
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry.empty() || entry[0] == '.' || !WildcardMatch(leaf, entry)) continue;
    if (IsRegular(dir + "/" + std::string(entry))) found.emplace_back(entry);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

void PosixHost::Delete(std::string_view name) {
  ResolvedName resolved = Resolve(name);
  if (!resolved.exists) RaiseDos(dos::kFileNotFound);
  if (::unlink(resolved.path.c_str()) != 0) RaiseErrno(errno, Site::kLastComponent);
}

Date PosixHost::Today() {
  time_t now = time(nullptr);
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

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

void PrepareProcess() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
}

}  // namespace truvo::platform
