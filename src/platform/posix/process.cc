#include "platform/posix/process.h"

#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>

#include "platform/sys/syscalls.h"
#include "platform/sys/transfer.h"

extern char** environ;

namespace truvo::platform {

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

std::optional<std::string_view> ProcessEnvironmentValue(std::string_view name) {
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

bool WriteAll(int fd, std::string_view bytes) {
  return WriteFully(fd, bytes, {NotReady::kPoll}).done == bytes.size();
}

namespace {

int out_of_memory_status = 0;

// Reached when an exception cannot even be made for want of memory (the runtime then
// calls terminate with none active), or when bad_alloc escapes: the run ends for want of
// memory, quietly. Anything else is a fault and aborts as it would have.
[[noreturn]] void Terminate() {
  const std::exception_ptr current = std::current_exception();
  bool memory = current == nullptr;
  if (!memory) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      memory = true;
    } catch (...) {
    }
  }
  if (memory) _exit(out_of_memory_status);
  std::abort();
}

}  // namespace

bool PrepareProcess(int status_without_memory) {
  out_of_memory_status = status_without_memory;
  std::set_terminate(Terminate);
  // Another user's rights are not lent to whoever starts this copy: the names it takes
  // come from the caller's environment.
  if (sys.getuid() != sys.geteuid() || sys.getgid() != sys.getegid()) {
    sys.system_log(LOG_ERR, kSetUserIdRefused);
    return false;
  }
  signal(SIGPIPE, SIG_IGN);
  // A child of the run's own (the drop's password lookup) must be there to be waited for,
  // whatever the caller left SIGCHLD at.
  signal(SIGCHLD, SIG_DFL);
  signal(SIGTTOU, SIG_IGN);
  // A file-size limit then makes a write come up short (EFBIG), like a full disk.
  signal(SIGXFSZ, SIG_IGN);
  // The lease that tells whether others still write a file is held for an instant only;
  // an open that breaks it then must not end the run.
  signal(SIGIO, SIG_IGN);
  return true;
}

}  // namespace truvo::platform
