#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/retry.h"
#include "platform/syscalls.h"

namespace truvo::platform {
namespace {

// Code page 437, one glyph per byte. 0 and 255 show as a blank.
constexpr std::array<std::string_view, 256> kCp437 = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",  //
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",  //
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",  //
    "0", "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",  //
    "@", "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",  //
    "P", "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  //
    "`", "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",  //
    "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",  //
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",  //
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",  //
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",  //
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",  //
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",  //
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",  //
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",  //
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", " ",  //
};

constexpr int kReplyWaitMs = 200;
// The longest one console text may take to reach a terminal that is slow to take it.
constexpr int kSendWaitMs = 1000;

long long NowMs() {
  timespec ts{};
  if (sys.clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Parses the last "ESC [ row ; col R" in a reply; 0 when there is none.
int ColumnFromReply(const std::string& reply) {
  auto esc = reply.rfind("\x1b[");
  if (esc == std::string::npos) return 0;
  int row = 0, col = 0;
  char end = 0;
  if (std::sscanf(reply.c_str() + esc, "\x1b[%d;%d%c", &row, &col, &end) == 3 && end == 'R') {
    return col;
  }
  return 0;
}

}  // namespace

std::string_view Cp437Glyph(unsigned char byte) { return kCp437[byte]; }

TtyTerminal* TtyTerminal::OpenControlling() {
  int fd =
      Retrying([] { return sys.open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0); });
  if (fd < 0) return nullptr;
  return new TtyTerminal(fd);
}

TtyTerminal::TtyTerminal(int fd) : fd_(fd) {
  winsize ws{};
  if (sys.get_window_size(fd_, &ws) == 0 && ws.ws_col > 0) width_ = ws.ws_col;
}

TtyTerminal::~TtyTerminal() {
  Send(std::exchange(row_, {}));
  sys.close(fd_);
}

int TtyTerminal::StartColumn() {
  // A job in the background must not touch the terminal's settings.
  if (broken_ || sys.tcgetpgrp(fd_) != sys.getpgrp()) return 1;
  termios saved{};
  if (sys.tcgetattr(fd_, &saved) != 0) return 1;
  // Signals wait until the settings are back, so no path leaves the terminal raw.
  sigset_t block, previous;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&block, sig);
  if (sys.sigprocmask(SIG_BLOCK, &block, &previous) != 0) return 1;
  termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  std::string reply;
  if (sys.tcsetattr(fd_, TCSANOW, &raw) == 0) {
    Send("\x1b[6n");
    long long deadline = NowMs() + kReplyWaitMs;
    while (reply.find('R') == std::string::npos) {
      long long left = deadline - NowMs();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      int ready = sys.poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buf[64];
      ssize_t got = sys.read(fd_, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || IsAgain(errno))) continue;
      if (got <= 0) break;
      reply.append(buf, static_cast<std::size_t>(got));
    }
    // The settings must come back; a try that is interrupted is made again.
    Retrying([&] { return sys.tcsetattr(fd_, TCSANOW, &saved); });
  }
  sys.sigprocmask(SIG_SETMASK, &previous, nullptr);
  int col = ColumnFromReply(reply);
  return col >= 1 ? col : 1;
}

// The glyphs of a row are collected and sent with its line end, one write a row.
void TtyTerminal::Show(std::string_view bytes) {
  for (unsigned char b : bytes) row_ += Cp437Glyph(b);
}

void TtyTerminal::NewLine() {
  row_ += "\r\n";
  Send(std::exchange(row_, {}));
}

void TtyTerminal::Clear() {
  row_.clear();
  Send("\x1b[H\x1b[2J");
}

void TtyTerminal::Send(std::string_view bytes) {
  // Console output that cannot be delivered is dropped, and so is every later text: it
  // never fails the run, and a terminal that stops taking bytes cannot hold it up.
  const long long deadline = NowMs() + kSendWaitMs;
  int attempts = 0;
  while (!broken_ && !bytes.empty()) {
    if (++attempts > kMaxAttempts * 4) break;
    ssize_t put = sys.write(fd_, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    long long left = deadline - NowMs();
    if (put < 0 && IsAgain(errno) && left > 0) {
      pollfd p{fd_, POLLOUT, 0};
      if (sys.poll(&p, 1, static_cast<int>(left)) >= 0) continue;
      if (errno == EINTR) continue;
    }
    break;
  }
  if (!bytes.empty()) broken_ = true;
}

}  // namespace truvo::platform
