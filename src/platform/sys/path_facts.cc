#include "platform/sys/path_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/syscalls.h"

namespace truvo::platform {

PathFacts FactsOf(const std::string& path) {
  PathFacts facts;
  struct stat st;
  if (sys.lstat(path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.directory = S_ISDIR(st.st_mode);
  facts.regular = S_ISREG(st.st_mode);
  facts.link = S_ISLNK(st.st_mode);
  facts.owner = st.st_uid;
  facts.mode = st.st_mode & 07777;
  facts.writable =
      sys.faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
  return facts;
}

uid_t EffectiveUser() { return sys.geteuid(); }

}  // namespace truvo::platform
