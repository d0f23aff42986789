// The console over any texts, on a terminal in an 8-bit character set: no row holds more
// than W cells, and no byte that reaches the terminal is a control of that set.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "export/console.h"
#include "platform/posix/posix_host.h"
#include "platform/terminal/tty_terminal.h"

namespace {

// A screen of `width` columns that takes what the console shows through the glyphs an
// ISO-8859-1 terminal is sent, and checks every byte and every row.
class CheckingTerminal : public truvo::platform::Terminal {
 public:
  explicit CheckingTerminal(int width) : width_(width) {}
  int Width() override { return width_; }
  int StartColumn() override { return 1 + width_ / 2; }
  void Show(std::string_view bytes) override {
    static const auto glyphs = truvo::platform::GlyphTable("ISO-8859-1");
    for (unsigned char b : bytes) {
      for (unsigned char sent : glyphs[b]) {
        if (sent < 0x20 || sent == 0x7f || (sent >= 0x80 && sent < 0xa0)) abort();
      }
      if (++column_ > width_) abort();
    }
  }
  void NewLine() override { column_ = 0; }
  void Clear() override { column_ = 0; }

 private:
  int width_;
  int column_ = width_ / 2;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int width = 1 + data[0] % 132;
  truvo::platform::PosixHost host({},
                                  [width] { return std::make_unique<CheckingTerminal>(width); });
  truvo::Console console(host);
  // Then operations: 0 clears, 1 ends the line, n > 1 writes the next n - 1 bytes.
  for (std::size_t at = 1; at < size;) {
    const std::uint8_t op = data[at++];
    if (op == 0) {
      console.ConsoleClear();
    } else if (op == 1) {
      console.ConsoleEndLine();
    } else {
      std::size_t n = std::min<std::size_t>(op - 1, size - at);
      console.ConsoleWrite(std::string_view(reinterpret_cast<const char*>(data) + at, n));
      at += n;
    }
  }
  return 0;
}
