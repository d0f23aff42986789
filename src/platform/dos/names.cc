#include "platform/dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/run_error.h"
#include "platform/posix/walk.h"
#include "platform/sys/errors.h"
#include "platform/sys/fd.h"
#include "platform/sys/retry.h"

namespace truvo::platform {
namespace {
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
}  // namespace

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

namespace {

// Every entry of an open directory stream.
std::vector<std::string> ReadListing(const DirStream& d) {
  std::vector<std::string> entries;
  int interruptions = 0;
  for (;;) {
    // readdir tells its end from its failure only by errno.
    errno = 0;
    dirent* e = sys.readdir(d.get());
    if (e != nullptr) {
      entries.emplace_back(e->d_name);
      continue;
    }
    if (errno == 0) break;
    // The stream stays where it was, so the same entries are asked for again.
    if ((errno == EINTR || IsAgain(errno)) && ++interruptions < kMaxAttempts) continue;
    RaiseErrno(errno, Site::kDirectoryComponent);
  }
  // The listing is complete; failing to release the stream cannot change it.
  return entries;
}

}  // namespace

std::vector<std::string> ListDirectory(const std::string& dir) {
  DirStream d;
  for (int attempt = 1; !d.valid(); ++attempt) {
    d = DirStream(sys.opendir(dir.c_str()));
    if (!d.valid() && (attempt == kMaxAttempts || (errno != EINTR && !IsAgain(errno)))) {
      RaiseErrno(errno, Site::kDirectoryComponent);
    }
  }
  return ReadListing(d);
}

std::vector<std::string> ListDirectoryAt(int dir_fd) {
  // A stream of its own: the walk keeps using `dir_fd`.
  DirStream d;
  for (int attempt = 1; !d.valid(); ++attempt) {
    Fd fd(Retrying([&] { return sys.openat(dir_fd, ".", kListFlags, 0); }));
    if (!fd.valid()) RaiseErrno(errno, Site::kDirectoryComponent);
    d = DirStream(sys.fdopendir(fd.get()));
    if (d.valid()) {
      fd.release();  // the stream's now
      break;
    }
    const int err = errno;
    if (attempt == kMaxAttempts || (err != EINTR && !IsAgain(err))) {
      RaiseErrno(err, Site::kDirectoryComponent);
    }
  }
  return ReadListing(d);
}

namespace {

// Where the value of `entry` starts when the entry is one of `name`: the name exactly,
// letter case included, then one byte of `after`, or (when `bare`) nothing at all.
std::optional<std::size_t> ValueStart(std::string_view entry, std::string_view name,
                                      std::string_view after, bool bare) {
  if (!entry.starts_with(name)) return std::nullopt;
  if (entry.size() == name.size()) return bare ? std::optional(name.size()) : std::nullopt;
  if (after.find(entry[name.size()]) == after.npos) return std::nullopt;
  return name.size() + 1;
}

}  // namespace

std::optional<std::string> LookupEntry(const std::vector<std::string>& entries,
                                       std::string_view name) {
  for (const auto& entry : entries) {
    if (const auto at = ValueStart(entry, name, "=", false)) return entry.substr(*at);
  }
  return std::nullopt;
}

std::string EnvironmentValue(const std::vector<std::string>& entries, std::string_view name) {
  for (const auto& entry : entries) {
    const auto at = ValueStart(entry, name, "= ", true);
    if (!at) continue;
    CheckTextLength(entry.size() - *at);
    return entry.substr(*at);
  }
  return {};
}

bool HasEnvironmentValue(const std::vector<std::string>& entries, std::string_view name) {
  for (const auto& entry : entries) {
    if (const auto at = ValueStart(entry, name, "= ", true)) return entry.size() > *at;
  }
  return false;
}

std::string HostJoin(const std::string& dir, std::string_view leaf) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += leaf;
  return path;
}

std::string HostParent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EndsDirectoryPart(char c) { return c == ':' || IsSeparator(c); }

std::vector<std::string_view> SplitAt(std::string_view text, bool (*separator)(char)) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    std::size_t end = 0;
    while (end < text.size() && !separator(text[end])) ++end;
    if (end > 0) parts.push_back(text.substr(0, end));
    text.remove_prefix(end < text.size() ? end + 1 : end);
  }
  return parts;
}

std::size_t LastSeparator(std::string_view name) {
  for (std::size_t at = name.size(); at > 0; --at) {
    if (IsSeparator(name[at - 1])) return at - 1;
  }
  return name.npos;
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != name.npos; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == name.npos && WildcardMatch(pattern.substr(0, pattern.size() - 2), name)) {
    return true;
  }
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, n = 0, star = pattern.npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' ||
         (pattern[p] != '*' && AsciiUpper(pattern[p]) == AsciiUpper(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != pattern.npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::size_t DirectoryPartLength(std::string_view name) {
  std::size_t length = name.size();
  while (length > 0 && !EndsDirectoryPart(name[length - 1])) --length;
  return length;
}

std::string_view FileNamePart(std::string_view name) {
  return name.substr(DirectoryPartLength(name));
}

std::string DriveVariable(char letter) { return std::string("DOSDRIVE_") + letter; }

char DriveOf(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return AsciiUpper(name[0]);
  }
  return 0;
}

}  // namespace truvo::platform
