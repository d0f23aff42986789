// The console over any texts, on a terminal in an 8-bit character set, held to what a
// reader of the screen sees: every byte written is shown, in order, and nothing else; no
// row holds more than W cells, and no byte that reaches the terminal is a control of that
// set; a text that fits on a row is never broken across two, and starts a new row only
// when it does not fit in what is left of the current one; a longer text fills each row
// before the next; writing a row's last column moves to the next row at once; a line end
// is one new row, a clear one clear.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "export/console.h"
#include "platform/posix/posix_host.h"
#include "platform/terminal/tty_terminal.h"

namespace {

// What reached the terminal: bytes shown, a new row, or a clear.
struct Event {
  enum Kind { kShow, kNewLine, kClear } kind;
  std::string bytes;
};

// A screen of `width` columns that takes what the console shows through the glyphs an
// ISO-8859-1 terminal is sent, checks every byte and every row, and keeps what it got.
class CheckingTerminal : public truvo::platform::Terminal {
 public:
  CheckingTerminal(int width, std::vector<Event>& events, int& column)
      : width_(width), events_(events), column_(column) {
    column_ = 1 + width_ / 2;
  }
  int Width() override { return width_; }
  int StartColumn() override { return column_; }
  void Show(std::string_view bytes) override {
    static const auto glyphs = truvo::platform::GlyphTable("ISO-8859-1");
    for (unsigned char b : bytes) {
      for (unsigned char sent : glyphs[b]) {
        if (sent < 0x20 || sent == 0x7f || (sent >= 0x80 && sent < 0xa0)) abort();
      }
    }
    column_ += static_cast<int>(bytes.size());
    if (column_ > width_ + 1) abort();
    events_.push_back({Event::kShow, std::string(bytes)});
  }
  void NewLine() override {
    column_ = 1;
    events_.push_back({Event::kNewLine, ""});
  }
  void Clear() override {
    column_ = 1;
    events_.push_back({Event::kClear, ""});
  }

 private:
  int width_;
  std::vector<Event>& events_;
  int& column_;  // where the next byte goes, from 1
};

// What one write of `text` from `column` showed, on a screen `width` wide.
void CheckWrite(const std::vector<Event>& events, std::string_view text, int column, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::string shown;
  std::size_t at = 0;
  // A new row first only for a text that fits on a row but not in the rest of this one.
  if (at < events.size() && events[at].kind == Event::kNewLine) {
    if (!(text.size() <= w && static_cast<std::size_t>(column) + text.size() - 1 > w)) abort();
    column = 1;
    ++at;
  } else if (text.size() <= w && static_cast<std::size_t>(column) + text.size() - 1 > w) {
    abort();
  }
  for (; at < events.size(); ++at) {
    const Event& e = events[at];
    if (e.kind == Event::kClear) abort();
    if (e.kind == Event::kNewLine) {
      // Only once the row is full.
      if (static_cast<std::size_t>(column) != w + 1) abort();
      column = 1;
      continue;
    }
    // A row's rest, or the text's: never less.
    const std::size_t rest = text.size() - shown.size();
    if (e.bytes.size() != std::min(rest, w + 1 - static_cast<std::size_t>(column))) abort();
    shown += e.bytes;
    column += static_cast<int>(e.bytes.size());
  }
  if (shown != text) abort();
  if (static_cast<std::size_t>(column) > w) abort();  // a full row moved on at once
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int width = 1 + data[0] % 132;
  std::vector<Event> events;
  int column = 0;
  truvo::platform::PosixHost host({}, [width, &events, &column] {
    return std::make_unique<CheckingTerminal>(width, events, column);
  });
  truvo::Console console(host);
  // Then operations: 0 clears, 1 ends the line, n > 1 writes the next n - 1 bytes.
  for (std::size_t at = 1; at < size;) {
    const std::uint8_t op = data[at++];
    events.clear();
    const int before = column == 0 ? 1 + width / 2 : column;  // the terminal starts there
    if (op == 0) {
      console.ConsoleClear();
      if (events.size() != 1 || events[0].kind != Event::kClear) abort();
    } else if (op == 1) {
      console.ConsoleEndLine();
      if (events.size() != 1 || events[0].kind != Event::kNewLine) abort();
    } else {
      std::size_t n = std::min<std::size_t>(op - 1, size - at);
      const std::string_view text(reinterpret_cast<const char*>(data) + at, n);
      console.ConsoleWrite(text);
      CheckWrite(events, text, before, width);
      at += n;
    }
  }
  return 0;
}
