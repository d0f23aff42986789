#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>

#include "platform/sys/errors.h"
#include "platform/sys/fd.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
}  // namespace

std::vector<std::string> ListDirectoryAt(int dir_fd) {
  std::vector<std::string> entries;
  ForEachEntryAt(dir_fd,
                 [&](std::string_view entry, unsigned char) { entries.emplace_back(entry); });
  // The listing is complete; failing to release the stream cannot change it.
  return entries;
}

void ForEachEntryAt(int dir_fd,
                    const std::function<void(std::string_view name, unsigned char kind)>& each) {
  Fd fd(Retrying([&] { return sys.openat(dir_fd, ".", kListFlags, 0); }));
  if (!fd.valid()) RaiseErrno(errno, Site::kDirectoryComponent);
  DirStream d(Retrying([&] { return sys.fdopendir(fd.get()); }));
  if (!d.valid()) RaiseErrno(errno, Site::kDirectoryComponent);
  fd.release();  // the stream's now
  for (;;) {
    // readdir tells its end from its failure only by errno. An interrupted one leaves the
    // stream where it was, so the same entries are asked for again.
    dirent* e = Retrying([&] {
      errno = 0;
      return sys.readdir(d.get());
    });
    if (e == nullptr && errno == 0) break;
    if (e == nullptr) RaiseErrno(errno, Site::kDirectoryComponent);
    each(e->d_name, e->d_type);
  }
}

std::vector<std::string> ListHostDirectory(const std::string& path) {
  Fd fd(Retrying([&] { return sys.openat(AT_FDCWD, path.c_str(), kListFlags, 0); }));
  if (!fd.valid()) RaiseErrno(errno, Site::kDirectoryComponent);
  return ListDirectoryAt(fd.get());
}

}  // namespace truvo::platform
