#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/dos/code_page_437.h"
#include "platform/sys/syscalls.h"
#include "platform/terminal/tty_terminal.h"
#include "testing/pseudo_terminal.h"

namespace truvo::platform {
namespace {

// The glyph of a byte in code page 437 by glibc's own table (iconv), an independent
// source; "" when it has none.
std::string IconvCp437(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* from = in;
  char* to = out;
  std::size_t in_left = 1, out_left = sizeof out;
  const bool ok = iconv(cd, &from, &in_left, &to, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok ? std::string(out, static_cast<std::size_t>(to - out)) : "";
}

// Every byte: the pictures the text screen shows for 1 to 31 and 127, blanks for 0 and
// 255 (a no-break space in the code page), and the code page itself for the rest.
TEST(Cp437Glyph, ShowsEveryByteAsTheTextScreensGlyph) {
  const char* const pictures[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                    "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                    "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto byte = static_cast<unsigned char>(b);
    std::string expected = b < 32     ? pictures[b]
                           : b == 127 ? "⌂"
                           : b == 255 ? " "
                                      : IconvCp437(byte);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Cp437Glyph(byte), expected);
    // No glyph holds a control byte, so no text can steer the terminal.
    for (unsigned char g : Cp437Glyph(byte)) EXPECT_FALSE(g < 32 || g == 127);
  }
}

TEST(FindCursorReply, TakesTheWholeAnswerAndLeavesEverythingElse) {
  struct Case {
    std::string input;
    int column;
    std::string rest;
  } cases[] = {
      {"\x1b[7;13R", 13, ""},
      {"ab\x1b[12;1Rcd", 1, "abcd"},     // typed before and after the answer
      {"\x1b[7;13", 0, "\x1b[7;13"},     // not whole yet
      {"\x1b[A\x1b[3;4R", 4, "\x1b[A"},  // an arrow key first
      {"\x1b[;4R", 0, "\x1b[;4R"},       // no row
      {"", 0, ""},
      {"x\x1b[2;80R\x1b[2;5R", 80, "x\x1b[2;5R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    CursorReply reply = FindCursorReply(c.input);
    EXPECT_EQ(reply.column, c.column);
    EXPECT_EQ(reply.rest, c.rest);
  }
}

// On a terminal in another character set each byte is still one cell, shown as that set's
// own character for the glyph or as "?", and never as a control of that set (in an 8-bit
// set, 0x80 to 0x9F are controls too: 0x9B starts a control sequence).
TEST(GlyphTable, FollowsTheTerminalsCharacterSet) {
  struct Case {
    const char* codeset;
    unsigned char byte;
    const char* shown;
  } cases[] = {
      {"UTF-8", 0x82, "é"},          {"UTF-8", 0x01, "☺"},         {"UTF-8", 'A', "A"},
      {"ISO-8859-1", 0x82, "\xe9"},  {"ISO-8859-1", 0x9a, "\xdc"}, {"ISO-8859-1", 0x01, "?"},
      {"ISO-8859-1", 0xb0, "?"},     {"ISO-8859-1", 'A', "A"},     {"ISO-8859-1", 0x00, " "},
      {"ANSI_X3.4-1968", 0x82, "?"}, {"ANSI_X3.4-1968", '~', "~"}, {"ANSI_X3.4-1968", 0x7f, "?"},
      {"KOI8-R", 0xb0, "?"},  // KOI8-R has it at 0x90, a control byte of 8-bit sets
      {"ISO-8859-1", 0x9c, "\xa3"},  {"NO-SUCH-SET", 'A', "A"},    {"NO-SUCH-SET", 0x82, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + std::to_string(c.byte));
    EXPECT_EQ(GlyphTable(c.codeset)[c.byte], c.shown);
  }
  for (const char* codeset : {"ISO-8859-1", "ANSI_X3.4-1968", "CP1252", "KOI8-R", "ISO-8859-15"}) {
    SCOPED_TRACE(codeset);
    auto table = GlyphTable(codeset);
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(table[b].size(), 1u) << b;
      const unsigned char shown = static_cast<unsigned char>(table[b][0]);
      EXPECT_TRUE(shown >= 0x20 && shown != 0x7f && (shown < 0x80 || shown >= 0xa0)) << b;
    }
  }
}

// The terminal's waits on a clock of the test's: a wait for the terminal ends at once and
// counts as the time it was allowed, so what a terminal that takes nothing costs a run is
// counted instead of waited for.
class TestClock {
 public:
  TestClock() : saved_(sys) {
    sys.poll = [](pollfd* fds, nfds_t count, int timeout_ms) {
      const int ready = RealSyscalls().poll(fds, count, 0);
      if (ready == 0 && timeout_ms > 0) waited_ms += timeout_ms;
      return ready;
    };
    sys.clock_gettime = [](clockid_t, timespec* now) {
      now->tv_sec = static_cast<time_t>(waited_ms / 1000);
      now->tv_nsec = static_cast<long>(waited_ms % 1000) * 1'000'000;
      return 0;
    };
    waited_ms = 0;
  }
  ~TestClock() { sys = saved_; }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  static inline long long waited_ms = 0;

 private:
  Syscalls saved_;
};

// A terminal that nobody reads fills up and then takes nothing: 2,000 rows for it hold the
// run up about a tenth of a second in all (well within a second), not once per row.
TEST(TtyTerminal, ATerminalThatTakesNothingHoldsUpTheRunOnceAndBriefly) {
  testing::PseudoTerminal unread;
  const int fd = open(unread.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  TestClock clock;
  {
    std::unique_ptr<TtyTerminal> terminal(TtyTerminal::Adopt(fd));
    for (int row = 0; row < 2000; ++row) {
      terminal->Show("Processing: C:\\PB\\JAM\\" + std::string(50, 'P') + std::to_string(row));
      terminal->NewLine();
    }
  }
  EXPECT_GT(TestClock::waited_ms, 0) << "the terminal never filled up";
  EXPECT_LE(TestClock::waited_ms, 1000);
}

// A terminal that never takes output, on a clock of the test's that starts where a case
// says and that a poll moves on by what it waited (at most `step_ms` a poll, as a poll a
// signal cuts short), or that stops being readable after its first reading.
struct StuckTerminalClock {
  static inline long long now_ns = 0;
  static inline int step_ms = 0;
  static inline bool fails_after_first = false;
  static inline int readings = 0;
  static inline long long waited_ms = 0;
  static inline int polls = 0;
  static inline int writes = 0;
  static int Read(clockid_t, timespec* now) {
    if (fails_after_first && readings++ > 0) {
      errno = EINVAL;
      return -1;
    }
    now->tv_sec = static_cast<time_t>(now_ns / 1'000'000'000);
    now->tv_nsec = static_cast<long>(now_ns % 1'000'000'000);
    return 0;
  }
  static int Poll(pollfd*, nfds_t, int timeout_ms) {
    ++polls;
    // A wait with no bound ends the test's count: a day.
    const long long ms = timeout_ms < 0 ? 86'400'000 : std::min(timeout_ms, step_ms);
    waited_ms += ms;
    now_ns += ms * 1'000'000;
    return 0;
  }
  static ssize_t Write(int, const void*, size_t) {
    ++writes;
    errno = EAGAIN;
    return -1;
  }
};

// The wait for a terminal that takes nothing gives up within its bound (a tenth of a
// second) whatever the clock shows when it begins: just before a whole second, so that
// the wait crosses it; far on; in polls cut short; and when the clock cannot be read
// again. The terminal is then silent: no later row writes or waits.
TEST(TtyTerminal, AWaitForATerminalThatTakesNothingEndsWithinItsBound) {
  const long long kSecond = 1'000'000'000;
  const struct {
    long long start_ns;
    int step_ms;
    bool fails_after_first;
  } cases[] = {
      {0, 1000, false},
      {kSecond - 1, 1000, false},
      {kSecond - 1, 7, false},
      {41 * kSecond + 950'000'000, 1, false},
      {41 * kSecond + 999'999'999, 3, false},
      {2'147'483'647LL * kSecond + 999'000'000, 7, false},
      {9'000'000'000LL * kSecond + 999'999'999, 13, false},
      {kSecond - 1, 7, true},
      {41 * kSecond + 999'999'999, 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start_ns) + " ns, polls of " + std::to_string(c.step_ms) + " ms" +
                 (c.fails_after_first ? ", the clock then unreadable" : ""));
    using Clock = StuckTerminalClock;
    Clock::now_ns = c.start_ns;
    Clock::step_ms = c.step_ms;
    Clock::fails_after_first = c.fails_after_first;
    Clock::readings = Clock::polls = Clock::writes = 0;
    Clock::waited_ms = 0;
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Syscalls saved = sys;
    sys.clock_gettime = Clock::Read;
    sys.poll = Clock::Poll;
    sys.write = Clock::Write;
    {
      std::unique_ptr<TtyTerminal> terminal(TtyTerminal::Adopt(fd));
      terminal->Show("Processing: C:\\PB\\JAM\\ONE");
      terminal->NewLine();
      const int polls = Clock::polls, writes = Clock::writes;
      terminal->Show("Processing: C:\\PB\\JAM\\TWO");
      terminal->NewLine();
      terminal->Clear();
      EXPECT_EQ(Clock::polls, polls);
      EXPECT_EQ(Clock::writes, writes);
    }
    sys = saved;
    EXPECT_GT(Clock::polls, 0);
    EXPECT_LE(Clock::waited_ms, 100);
  }
}

}  // namespace
}  // namespace truvo::platform
