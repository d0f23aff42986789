#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"
#include "platform/syscalls.h"

extern char** environ;

namespace truvo::platform {

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

bool WriteAll(int fd, std::string_view bytes) {
  int interruptions = 0;
  while (!bytes.empty()) {
    ssize_t put = sys.write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      interruptions = 0;
      continue;
    }
    if (put < 0 && errno == EINTR && ++interruptions < kMaxAttempts) continue;
    if (put < 0 && IsAgain(errno)) {
      pollfd ready{fd, POLLOUT, 0};
      if (Retrying([&] { return sys.poll(&ready, 1, -1); }) >= 0) continue;
    }
    return false;
  }
  return true;
}

void PrepareProcess() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  // A file-size limit then makes a write come up short (EFBIG), like a full disk.
  signal(SIGXFSZ, SIG_IGN);
  // The lease that tells whether others still write a file is held for an instant only;
  // an open that breaks it then must not end the run.
  signal(SIGIO, SIG_IGN);
}

}  // namespace truvo::platform
