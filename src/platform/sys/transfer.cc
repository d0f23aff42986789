#include "platform/sys/transfer.h"

#include <poll.h>
#include <sys/types.h>

#include <cerrno>

#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

// How long a transfer still waits for a descriptor that is not ready, by its rules.
class Patience {
 public:
  Patience(int fd, short events, const TransferRules& rules)
      : fd_(fd), events_(events), rules_(rules), bound_(rules.wait_ms) {}

  void Progress() { interruptions_ = waits_ = 0; }
  bool Interrupted() { return ++interruptions_ < kMaxAttempts; }
  bool EndsWhenNotReady() const { return rules_.not_ready == NotReady::kEnds; }

  // After EAGAIN: true once the call is to be made again.
  bool WaitForReady() {
    if (rules_.not_ready == NotReady::kEnds || ++waits_ >= kMaxAttempts) return false;
    if (rules_.not_ready == NotReady::kPause) {
      PauseBeforeRetry();
      return true;
    }
    int timeout = -1;
    if (rules_.wait_ms >= 0) {
      // Up to wait_ms in all, whatever progress is made meanwhile.
      timeout = bound_.LeftMs();
      if (timeout == 0) return false;
    }
    pollfd ready{fd_, events_, 0};
    return sys.poll(&ready, 1, timeout) >= 0 || errno == EINTR;
  }

 private:
  int fd_;
  short events_;
  TransferRules rules_;
  int interruptions_ = 0;
  int waits_ = 0;
  WaitBound bound_;
};

// `step(done)` is one system call for the rest of the request after `done` bytes.
template <typename Step>
Transferred Transfer(std::size_t size, Patience patience, Step step) {
  Transferred t;
  while (t.done < size) {
    const ssize_t n = step(t.done);
    if (n > 0) {
      t.done += static_cast<std::size_t>(n);
      patience.Progress();
      continue;
    }
    if (n == 0) break;
    const int err = errno;
    if (err == EINTR && patience.Interrupted()) continue;
    if (IsAgain(err) && patience.WaitForReady()) continue;
    if (!IsAgain(err) || !patience.EndsWhenNotReady()) t.error = err;
    break;
  }
  return t;
}

}  // namespace

Transferred ReadFullyAt(int fd, std::uint64_t offset, char* buffer, std::size_t size,
                        const TransferRules& rules) {
  return Transfer(size, Patience(fd, POLLIN, rules), [&](std::size_t done) {
    return sys.pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
  });
}

Transferred WriteFully(int fd, std::string_view bytes, const TransferRules& rules) {
  return Transfer(bytes.size(), Patience(fd, POLLOUT, rules), [&](std::size_t done) {
    return sys.write(fd, bytes.data() + done, bytes.size() - done);
  });
}

}  // namespace truvo::platform
