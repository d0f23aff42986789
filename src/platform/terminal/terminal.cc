#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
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

#include "platform/dos/code_page_437.h"
#include "platform/dos/printable.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"
#include "platform/sys/transfer.h"
#include "platform/terminal/tty_terminal.h"

namespace truvo::platform {
namespace {

constexpr int kReplyWaitMs = 200;
// The longest one console row may take to reach a terminal that is slow to take it; the
// files are the record, and the run goes on at full speed without the console.
constexpr int kSendWaitMs = 100;

// After the reply has begun, how much longer it may take to arrive whole.
constexpr int kReplyRestMs = 300;

}  // namespace

CursorReply FindCursorReply(std::string_view input) {
  for (std::size_t esc = input.find("\x1b["); esc != input.npos;
       esc = input.find("\x1b[", esc + 1)) {
    std::size_t at = esc + 2;
    int numbers[2] = {0, 0};
    bool whole = true;
    for (int k = 0; k < 2 && whole; ++k) {
      const std::size_t digits = at;
      while (at < input.size() && input[at] >= '0' && input[at] <= '9' && at - digits < 5) {
        numbers[k] = numbers[k] * 10 + (input[at++] - '0');
      }
      const char want = k == 0 ? ';' : 'R';
      whole = at > digits && at < input.size() && input[at] == want;
      ++at;
    }
    if (!whole) continue;
    CursorReply reply;
    reply.column = numbers[1];
    reply.rest = std::string(input.substr(0, esc)) + std::string(input.substr(at));
    return reply;
  }
  return {0, std::string(input)};
}

std::array<std::string, 256> GlyphTable(const std::string& codeset) {
  std::array<std::string, 256> table;
  const bool utf8 = codeset == "UTF-8" || codeset == "utf8";
  iconv_t to = utf8 ? reinterpret_cast<iconv_t>(-1) : iconv_open(codeset.c_str(), "UTF-8");
  for (int b = 0; b < 256; ++b) {
    std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(b));
    if (utf8) {
      table[b] = glyph;
      continue;
    }
    table[b] = "?";
    if (to == reinterpret_cast<iconv_t>(-1)) {
      if (glyph.size() == 1 && IsPrintableAscii(static_cast<unsigned char>(glyph[0])))
        table[b] = glyph;
      continue;
    }
    char in[8], out[8];
    glyph.copy(in, sizeof in);
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = glyph.size(), out_left = sizeof out;
    iconv(to, nullptr, nullptr, nullptr, nullptr);
    if (iconv(to, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        out_at - out != 1) {
      continue;  // no such character, or not one cell
    }
    const unsigned char c = static_cast<unsigned char>(out[0]);
    if (c >= 0x20 && c != 0x7f && (c < 0x80 || c >= 0xa0)) table[b] = std::string(1, out[0]);
  }
  if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
  return table;
}

std::string TerminalCodeset() {
  locale_t chosen = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (chosen == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  std::string codeset = nl_langinfo_l(CODESET, chosen);
  freelocale(chosen);
  return codeset;
}

std::unique_ptr<Terminal> TtyTerminal::OpenControlling() {
  int fd =
      Retrying([] { return sys.open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0); });
  if (fd < 0) return nullptr;
  return Adopt(fd);
}

TtyTerminal::TtyTerminal(int fd) : fd_(fd), glyphs_(GlyphTable(TerminalCodeset())) {
  winsize ws{};
  if (sys.get_window_size(fd_.get(), &ws) == 0 && ws.ws_col > 0) width_ = ws.ws_col;
}

TtyTerminal::~TtyTerminal() { Send(std::exchange(row_, {})); }

bool TtyTerminal::InputWaiting() {
  pollfd waiting{fd_.get(), POLLIN, 0};
  return sys.poll(&waiting, 1, 0) != 0;
}

CursorReply TtyTerminal::AskCursorPosition() {
  Send("\x1b[6n");
  std::string input;
  CursorReply reply{0, ""};
  WaitBound bound(kReplyWaitMs);
  bool begun = false;
  while ((reply = FindCursorReply(input)).column == 0) {
    // Once the reply has begun, its end is waited for a little longer, so that it does
    // not reach the shell after the settings are back.
    if (!begun && input.find('\x1b') != std::string::npos) {
      begun = true;
      bound.Extend(kReplyRestMs);
    }
    const int left = bound.LeftMs();
    if (left == 0) break;
    pollfd p{fd_.get(), POLLIN, 0};
    int ready = sys.poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[64];
    ssize_t got = sys.read(fd_.get(), buf, sizeof buf);
    if (got < 0 && (errno == EINTR || IsAgain(errno))) continue;
    if (got <= 0) break;
    input.append(buf, static_cast<std::size_t>(got));
  }
  return reply;
}

int TtyTerminal::StartColumn() {
  // A job in the background must not touch the terminal's settings.
  if (broken_ || sys.tcgetpgrp(fd_.get()) != sys.getpgrp()) return 1;
  // Text typed ahead is the shell's: with input waiting, nothing is asked.
  if (InputWaiting()) return 1;
  termios saved{};
  if (sys.tcgetattr(fd_.get(), &saved) != 0) return 1;
  // Signals wait until the settings are back, so no path leaves the terminal raw.
  sigset_t block, previous;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&block, sig);
  if (sys.sigprocmask(SIG_BLOCK, &block, &previous) != 0) return 1;
  termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  CursorReply reply{0, ""};
  const bool raw_set = sys.tcsetattr(fd_.get(), TCSANOW, &raw) == 0;
  // A line typed but not yet ended shows as input only now, out of the line mode.
  if (raw_set && !InputWaiting()) reply = AskCursorPosition();
  // The settings must come back; a try that is interrupted is made again.
  if (raw_set) Retrying([&] { return sys.tcsetattr(fd_.get(), TCSANOW, &saved); });
  // What was typed meanwhile is given back to the terminal's input, where the system
  // allows that; it is the shell's, not ours.
  for (char c : reply.rest) {
    if (sys.give_back(fd_.get(), &c) != 0) break;
  }
  sys.sigprocmask(SIG_SETMASK, &previous, nullptr);
  return reply.column >= 1 ? reply.column : 1;
}

// The glyphs of a row are collected and sent with its line end, one write a row.
void TtyTerminal::Show(std::string_view bytes) {
  for (unsigned char b : bytes) row_ += glyphs_[b];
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
  if (broken_) return;
  const Transferred sent = WriteFully(fd_.get(), bytes, {NotReady::kPoll, kSendWaitMs});
  if (sent.done < bytes.size()) broken_ = true;
}

}  // namespace truvo::platform
