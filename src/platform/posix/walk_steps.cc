/*
 * Looks up entries by descriptor and name, and opens, copies and reads the descriptors a walk
 * holds. A lookup asks for the exact spelling first and turns to a listing, or to an index made
 * from one, only when that is missing. What a listing shows may be gone by the time its status is
 * asked, so the lookups start over, up to kMaxAttempts times, before they raise ENOENT. StatAt
 * underlies them all and fills the caller's `st` for the name that is returned.
 */
#include "platform/posix/walk_steps.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/names.h"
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
  // Only ENOENT counts as missing; a refused or failed lookup is raised, so that it can't pass for
  // a free name.
  if (errno == ENOENT) return false;
  RaiseErrno(errno, site);
}

std::optional<std::string> FindEntryAt(int dir, std::string_view component, struct stat& st,
                                       Site site) {
  const std::string exact(component);
  for (int attempt = 1;; ++attempt) {
    if (StatAt(dir, exact, st, site)) return exact;
    std::optional<std::string> best;
    ForEachEntryAt(dir, [&](std::string_view entry, unsigned char) {
      if (BetterCaseVariant(component, entry, best ? &*best : nullptr)) best = std::string(entry);
    });
    if (!best) return std::nullopt;
    if (StatAt(dir, *best, st, site)) return best;
    // Listed in each round yet gone when looked at: raised, since nullopt would claim a listing
    // without it.
    if (attempt == kMaxAttempts) RaiseErrno(ENOENT, site);
  }
}

namespace {

DirectoryIndex IndexOf(int dir) {
  DirectoryIndex index;
  ForEachEntryAt(dir, [&](std::string_view entry, unsigned char kind) {
    // Links may lead to directories, and some file systems report no type, so both stay in.
    if (kind != DT_DIR && kind != DT_LNK && kind != DT_UNKNOWN) return;
    // Keyed by the name in upper case, which is also the first of its case variants in
    // byte order: the entry kept is the one CaseVariant would give for any of them.
    std::string upper = UpperCase(entry);
    auto [it, added] = index.try_emplace(upper, entry);
    // Listing order is arbitrary. With "foo" kept under "FOO", a later "Foo" replaces it, because
    // 'F' sorts before 'f'.
    if (!added && BetterCaseVariant(upper, entry, &it->second)) it->second = std::string(entry);
  });
  return index;
}

}  // namespace

std::optional<std::string> FindOnTheWay(int dir, std::string_view component, struct stat& st,
                                        Site site, std::optional<DirectoryIndex>& index) {
  const std::string exact(component);
  for (int attempt = 1;; ++attempt) {
    // An exact name is returned whatever its type, so the caller must still look at `st`.
    if (StatAt(dir, exact, st, site)) return exact;
    // Keeps a listing made in this round from being repeated at once when the name isn't in it.
    bool fresh = false;
    if (!index) {
      index = IndexOf(dir);
      fresh = true;
    }
    auto found = index->find(UpperCase(component));
    if (found == index->end() && !fresh) {
      // Perhaps made since: looked for again.
      index = IndexOf(dir);
      found = index->find(UpperCase(component));
    }
    if (found == index->end()) return std::nullopt;
    if (StatAt(dir, found->second, st, site)) return found->second;
    if (attempt == kMaxAttempts) RaiseErrno(ENOENT, site);
    index.reset();  // changed since it was listed
  }
}

std::optional<std::string> FindLastEntryAt(int dir, std::string_view component, struct stat& st,
                                           Site site, const std::optional<DirectoryIndex>& index) {
  // The index leaves out plain files, so a miss here proves nothing, and an entry that has
  // vanished also falls through to the listing.
  if (index) {
    const std::string exact(component);
    if (StatAt(dir, exact, st, site)) return exact;
    const auto found = index->find(UpperCase(component));
    if (found != index->end() && StatAt(dir, found->second, st, site)) return found->second;
  }
  return FindEntryAt(dir, component, st, site);
}

Fd Duplicate(int fd) {
  // Both descriptors share one read position, so listing through one moves the other.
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
  // readlinkat cuts a long target without an error, so only a result shorter than the buffer is
  // known to be whole. A size of 5 gives 6 bytes, and n = 5 is accepted; a size of 0 gives 1 byte,
  // which fills up and is doubled.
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
