#include "testing/pseudo_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace truvo::testing {
namespace {

// Everything `fd` (non-blocking) has to give now.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return bytes;  // nothing more now (EAGAIN), or no one at the other end (EIO)
    }
  }
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw std::runtime_error("cannot write to a pseudo-terminal");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Whether `fd` has something to read within a few seconds.
bool Ready(int fd) {
  constexpr int kLimitMs = 5000;
  pollfd p{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, kLimitMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    if (master_ >= 0) close(master_);
    throw std::runtime_error("no pseudo-terminal");
  }
  device_ = ptsname(master_);
  slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (slave_ < 0 || ioctl(master_, TIOCSWINSZ, &size) != 0) {
    if (slave_ >= 0) close(slave_);
    close(master_);
    throw std::runtime_error("cannot set up " + device_);
  }
}

PseudoTerminal::~PseudoTerminal() {
  close(slave_);
  close(master_);
}

void PseudoTerminal::Type(std::string_view keys) {
  std::string echo;
  for (char key : keys) echo += key == '\r' ? std::string("\r\n") : std::string(1, key);
  WriteAll(master_, keys);
  // The terminal takes typed keys in on its own time: they are in once their echo is back.
  std::string back;
  while (back.size() < echo.size()) {
    if (!Ready(master_)) throw std::runtime_error("typed keys never arrived");
    back += Drain(master_);
  }
  if (back != echo) throw std::runtime_error("an echo other than the keys typed: " + back);
}

std::string PseudoTerminal::Sent() {
  // The terminal passes on what it is sent on its own time, in order: everything sent
  // before this mark has come through once the mark has.
  static constexpr std::string_view kMark = "<all sent>";
  WriteAll(slave_, kMark);
  std::string sent;
  while (!sent.ends_with(kMark)) {
    if (!Ready(master_)) throw std::runtime_error("what was sent never came through");
    sent += Drain(master_);
  }
  sent.resize(sent.size() - kMark.size());
  return sent;
}

std::string PseudoTerminal::Input() {
  // Out of the line mode, so that a line not yet ended can be read too.
  termios saved{};
  if (tcgetattr(slave_, &saved) != 0) throw std::runtime_error("no settings for " + device_);
  termios bytes = saved;
  bytes.c_lflag &= ~ICANON;
  bytes.c_cc[VMIN] = 0;
  bytes.c_cc[VTIME] = 0;
  if (tcsetattr(slave_, TCSANOW, &bytes) != 0) throw std::runtime_error("cannot set " + device_);
  std::string input = Drain(slave_);
  tcsetattr(slave_, TCSANOW, &saved);
  return input;
}

}  // namespace truvo::testing
