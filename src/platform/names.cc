#include "platform/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/retry.h"

namespace truvo::platform {
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

namespace {

std::string Join(const std::string& dir, std::string_view leaf) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += leaf;
  return path;
}

// Returns the entry of `dir` that `component` names, or nullopt when a complete listing
// shows there is none.
std::optional<std::string> FindEntry(const std::string& dir, std::string_view component) {
  std::string exact = Join(dir, component);
  struct stat st {};
  if (Retrying([&] { return sys.lstat(exact.c_str(), &st); }) == 0) return std::string(component);
  if (errno != ENOENT) RaiseErrno(errno, Site::kDirectoryComponent);
  std::optional<std::string> best;
  for (const std::string& entry : ListDirectory(dir)) {
    if (EqualIgnoringAsciiCase(entry, component) && (!best || entry < *best)) best = entry;
  }
  return best;
}

}  // namespace

std::vector<std::string> ListDirectory(const std::string& dir) {
  DIR* d = nullptr;
  for (int attempt = 1; d == nullptr; ++attempt) {
    d = sys.opendir(dir.c_str());
    if (d == nullptr && (attempt == kMaxAttempts || (errno != EINTR && !IsAgain(errno)))) {
      RaiseErrno(errno, Site::kDirectoryComponent);
    }
  }
  std::vector<std::string> entries;
  int interruptions = 0;
  for (;;) {
    // readdir tells its end from its failure only by errno.
    errno = 0;
    dirent* e = sys.readdir(d);
    if (e != nullptr) {
      entries.emplace_back(e->d_name);
      continue;
    }
    if (errno == 0) break;
    // The stream stays where it was, so the same entries are asked for again.
    if ((errno == EINTR || IsAgain(errno)) && ++interruptions < kMaxAttempts) continue;
    int err = errno;
    sys.closedir(d);
    RaiseErrno(err, Site::kDirectoryComponent);
  }
  // The listing is complete; failing to release the stream cannot change it.
  sys.closedir(d);
  return entries;
}

std::optional<std::string> LookupEntry(const std::vector<std::string>& entries,
                                       std::string_view name) {
  for (const auto& entry : entries) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != name.npos; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // "TRUVO.*" is tried as "TRUVO" on a name without a dot; if that fails, the full pattern is
  // still tried below.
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
      // Lets the last "*" take one more byte and tries again. "A*C" on "abcc" first matches "C" at
      // index 2, has a byte left over, and returns here to match at index 3.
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
  std::size_t pos = name.find_last_of(":\\/");
  return pos == name.npos ? 0 : pos + 1;
}

char DriveOf(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return AsciiUpper(name[0]);
  }
  return 0;
}

ResolvedName ResolveName(std::string_view name, const EnvLookup& env, char current_drive) {
  auto drive_root = [&env](char letter) {
    auto root = env(std::string("DOSDRIVE_") + letter);
    if (!root || root->empty()) RaiseDos(dos::kInvalidDrive);
    return *root;
  };
  std::string path;
  bool on_drive = false;
  if (char drive = DriveOf(name)) {
    path = drive_root(drive);
    on_drive = true;
    name.remove_prefix(2);
  } else if (!name.empty() && IsSeparator(name[0])) {
    // The root of the current drive, as under DOS: never the host's own root when the
    // board lives on a drive.
    on_drive = current_drive != 0;
    path = on_drive ? drive_root(current_drive) : "/";
  } else {
    // Relative to the current directory, the sysop's. With the board on a drive, a name
    // from its files climbs no higher than that either.
    path = ".";
    on_drive = current_drive != 0;
  }

  std::vector<std::string_view> components;
  while (!name.empty()) {
    std::size_t end = 0;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (end > 0) components.push_back(name.substr(0, end));
    name.remove_prefix(end < name.size() ? end + 1 : end);
  }

  // On a drive, ".." goes back one directory of the name, as DOS does, and never above
  // where the name starts (the drive's root, or the current directory; 76 there); the
  // lengths of `path` before each directory tell where.
  std::vector<std::size_t> before;
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view c = components[i];
    bool last = i + 1 == components.size();
    if (c == ".") continue;
    if (c == ".." && on_drive) {
      if (before.empty()) RaiseDos(dos::kPathNotFound);
      path.resize(before.back());
      before.pop_back();
      continue;
    }
    if (c == "..") {
      path = Join(path, c);
      continue;
    }
    auto entry = FindEntry(path, c);
    if (!entry) {
      if (!last) RaiseDos(dos::kPathNotFound);
      return {Join(path, c), false};
    }
    before.push_back(path.size());
    path = Join(path, *entry);
  }
  return {path, true};
}

}  // namespace truvo::platform
