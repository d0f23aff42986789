#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sys/fd.h"
#include "platform/terminal.h"

namespace truvo::platform {

// What to send a terminal whose character set is `codeset` (as nl_langinfo names it) for
// each byte: in UTF-8 its CP437 glyph; in any other set the glyph as the one byte that set
// has for it, or "?" where it has none. Never a control: no byte below 0x20, no 0x7F,
// and in a set other than UTF-8 no byte from 0x80 to 0x9F.
std::array<std::string, 256> GlyphTable(const std::string& codeset);

// The terminal's answer to a cursor-position query ("ESC [ row ; column R") found in what
// was read from it: the column (0 when no whole answer is there) and every other byte read.
struct CursorReply {
  int column;
  std::string rest;
};
CursorReply FindCursorReply(std::string_view input);

// The codeset of the locale the environment names (LC_ALL, LC_CTYPE, LANG).
std::string TerminalCodeset();

// The terminal opened directly (/dev/tty), or null when the process has none.
class TtyTerminal : public Terminal {
 public:
  static std::unique_ptr<Terminal> OpenControlling();
  // A terminal on a descriptor already open, which it then owns.
  static std::unique_ptr<TtyTerminal> Adopt(int fd) {
    return std::unique_ptr<TtyTerminal>(new TtyTerminal(fd));
  }
  ~TtyTerminal() override;
  int Width() override { return width_; }
  int StartColumn() override;
  void Show(std::string_view bytes) override;
  void NewLine() override;
  void Clear() override;

 private:
  explicit TtyTerminal(int fd);
  void Send(std::string_view bytes);
  bool InputWaiting();
  // Asks where the cursor is and reads the reply, in raw mode; column 0 when none came.
  CursorReply AskCursorPosition();
  Fd fd_;
  int width_ = 80;
  std::array<std::string, 256> glyphs_;
  bool broken_ = false;  // a text could not be delivered: the rest of the run is silent
  std::string row_;      // what the current row shows, not yet sent
};

}  // namespace truvo::platform
