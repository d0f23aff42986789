/*
 * Gathers what the host tells about a path, the working directory and the users, through the table
 * of system calls. Failures come back as default facts, an empty string or no value rather than
 * being raised. FactsOf turns to LinkTarget for links, and UserName leaves buffer growth to
 * WithEntryBuffer.
 */
#include "platform/sys/path_facts.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/sys/entry_lookup.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

// The working directory stands in the caller's buffer, grown as an entry's is (see
// entry_lookup.h).
// What a link holds is shown up to this many bytes.
constexpr std::size_t kLinkTargetLimit = 4096;

std::string LinkTarget(const std::string& path) {
  std::string target(kLinkTargetLimit, '\0');
  const ssize_t n = Retrying(
      [&] { return sys.readlinkat(AT_FDCWD, path.c_str(), target.data(), target.size()); });
  if (n < 0) return "";
  // readlinkat writes no terminating null and cuts a longer target silently, so its count alone
  // sets the length.
  target.resize(static_cast<std::size_t>(n));
  return target;
}

}  // namespace

PathFacts FactsOf(const std::string& path) {
  PathFacts facts;
  struct stat st;
  // Any failure, not only a missing name, leaves `exists` false.
  if (Retrying([&] { return sys.lstat(path.c_str(), &st); }) != 0) return facts;
  facts.exists = true;
  facts.directory = S_ISDIR(st.st_mode);
  facts.regular = S_ISREG(st.st_mode);
  facts.link = S_ISLNK(st.st_mode);
  facts.owner = st.st_uid;
  facts.mode = st.st_mode & 07777;
  facts.sticky = (st.st_mode & S_ISVTX) != 0;
  facts.size = facts.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  facts.links = st.st_nlink;
  if (facts.link) facts.link_target = LinkTarget(path);
  // AT_EACCESS asks for the effective user; without it the real user's rights would be tested.
  facts.writable =
      Retrying([&] {
        return sys.faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW);
      }) == 0;
  return facts;
}

std::optional<std::string> WorkingDirectory() {
  std::vector<char> buffer(kFirstEntryBuffer);
  for (;;) {
    if (sys.getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE || buffer.size() >= kLargestEntryBuffer) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

uid_t EffectiveUser() { return sys.geteuid(); }

std::optional<std::string> UserName(uid_t uid) {
  std::optional<std::string> name;
  WithEntryBuffer([&](char* buffer, std::size_t size) {
    passwd entry{};
    passwd* found = nullptr;
    const int err = sys.getpwuid_r(uid, &entry, buffer, size, &found);
    // Success with `found` null means no entry. The name is copied here because it stands in a
    // buffer that WithEntryBuffer frees on return.
    if (err == 0 && found != nullptr && found->pw_name != nullptr) name = found->pw_name;
    return err;
  });
  return name;
}

}  // namespace truvo::platform
