#include "platform/posix/walk_steps.h"

#include <unistd.h>

#include <cerrno>

#include "platform/dos/resolution.h"
#include "platform/posix/directory_listing.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {

Fd OpenStart(const std::string& path) {
  int fd = Retrying([&] { return sys.open(path.c_str(), kStartFlags, 0); });
  if (fd < 0) RaiseErrno(errno, Site::kDirectoryComponent);
  return Fd(fd);
}

bool StatAt(int dir, const std::string& name, struct stat& st, Site site) {
  if (Retrying([&] { return sys.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) == 0) {
    return true;
  }
  if (errno == ENOENT) return false;
  RaiseErrno(errno, site);
}

std::optional<std::string> FindEntryAt(int dir, std::string_view component, struct stat& st,
                                       Site site) {
  const std::string exact(component);
  for (int attempt = 1;; ++attempt) {
    if (StatAt(dir, exact, st, site)) return exact;
    const std::vector<std::string> listing = ListDirectoryAt(dir);
    const std::string* best = CaseVariant(component, listing);
    if (best == nullptr) return std::nullopt;
    if (StatAt(dir, *best, st, site)) return *best;
    if (attempt == kMaxAttempts) RaiseErrno(ENOENT, site);
  }
}

Fd Duplicate(int fd) {
  int copy = Retrying([&] { return sys.fcntl(fd, F_DUPFD_CLOEXEC, 0); });
  if (copy < 0) RaiseErrno(errno, Site::kDirectoryComponent);
  return Fd(copy);
}

struct stat StatOf(int fd) {
  struct stat st {};
  if (Retrying([&] { return sys.fstat(fd, &st); }) != 0) {
    RaiseErrno(errno, Site::kDirectoryComponent);
  }
  return st;
}

std::string ReadLink(int fd, const struct stat& st) {
  std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
  for (int attempt = 1;; ++attempt) {
    ssize_t n = Retrying([&] { return sys.readlinkat(fd, "", target.data(), target.size()); });
    if (n < 0) RaiseErrno(errno, Site::kDirectoryComponent);
    // Sizes the kernel does not know (0) are found by reading into larger buffers.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    if (attempt == kMaxAttempts) RaiseErrno(ENAMETOOLONG, Site::kDirectoryComponent);
    target.resize(target.size() * 2);
  }
}

}  // namespace truvo::platform
