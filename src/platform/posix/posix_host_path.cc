/*
 * Translates a name into a host path through HostPathOf, using the state PosixHost holds.
 */
#include <cerrno>
#include <climits>
#include <string>

#include "platform/posix/host_path.h"
#include "platform/posix/posix_host.h"
#include "platform/sys/errors.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

// The process's current directory, the start of relative names.
std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  // A path that does not fit with its terminator fails with ERANGE and raises, rather than coming
  // back cut short.
  if (sys.getcwd(buffer, sizeof buffer) == nullptr) RaiseErrno(errno, Site::kDirectoryComponent);
  return buffer;
}

}  // namespace

std::string PosixHost::HostPath(std::string_view name) {
  // CurrentDirectory is passed uncalled, so getcwd can fail only if HostPathOf calls it.
  return HostPathOf(name, names_.Env(), names_.CurrentDrive(), CurrentDirectory, jam_headers_,
                    &user_);
}

}  // namespace truvo::platform
