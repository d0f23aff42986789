/*
 * Builds and splits host paths as plain text, without asking the file system.
 */
#include "platform/sys/host_names.h"

namespace truvo::platform {

bool IsSlash(char c) { return c == '/'; }

std::string HostJoin(std::string_view dir, std::string_view leaf) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += leaf;
  return path;
}

// A trailing slash counts as the last separator: "/a/b/" gives "/a/b".
std::string HostParent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace truvo::platform
