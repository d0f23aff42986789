/*
 * Writes text to the console the process is attached to. Open saves the output mode that the
 * destructor gives back; Show and NewLine pass through Send, whose first failure sets broken_,
 * after which these and Clear do nothing.
 */
#include "platform/win/win_console.h"

#include <string>

#include "platform/win/win_text.h"

namespace truvo::platform {

std::unique_ptr<Terminal> WinConsole::Open() {
  WinHandle out(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD mode = 0;
  if (!out.valid() || !GetConsoleScreenBufferInfo(out.get(), &info) ||
      !GetConsoleMode(out.get(), &mode)) {
    return nullptr;
  }
  // Line ends as line ends; every other character is a glyph, never a control.
  SetConsoleMode(out.get(), mode | ENABLE_PROCESSED_OUTPUT);
  // Both edges are inside the window: Left 0 and Right 79 make 80 columns. The cursor's X counts
  // from 0, the start column from 1.
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  return std::unique_ptr<Terminal>(
      new WinConsole(std::move(out), mode, width > 0 ? width : 80, info.dwCursorPosition.X + 1));
}

WinConsole::WinConsole(WinHandle out, DWORD mode, int width, int start_column)
    : out_(std::move(out)), mode_(mode), width_(width), start_column_(start_column) {}

WinConsole::~WinConsole() { SetConsoleMode(out_.get(), mode_); }

void WinConsole::Send(std::wstring_view text) {
  while (!broken_ && !text.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    // Success with nothing written counts as a failure too, since the loop would otherwise never
    // end.
    if (!WriteConsoleW(out_.get(), text.data(), piece, &written, nullptr) || written == 0) {
      broken_ = true;
      return;
    }
    // Only what was taken is dropped, so a partial write goes on from there.
    text.remove_prefix(written);
  }
}

void WinConsole::Show(std::string_view bytes) {
  std::wstring glyphs;
  glyphs.reserve(bytes.size());
  for (unsigned char c : bytes) glyphs += GlyphOf(c);
  Send(glyphs);
}

void WinConsole::NewLine() { Send(L"\r\n"); }

void WinConsole::Clear() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (broken_ || !GetConsoleScreenBufferInfo(out_.get(), &info)) return;
  const SMALL_RECT window = info.srWindow;
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  // Row by row, as the buffer may be wider than the window and one long fill would blank cells
  // beside it.
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    DWORD done = 0;
    const COORD at{window.Left, row};
    FillConsoleOutputCharacterW(out_.get(), L' ', width, at, &done);
    FillConsoleOutputAttribute(out_.get(), info.wAttributes, width, at, &done);
  }
  if (!SetConsoleCursorPosition(out_.get(), COORD{window.Left, window.Top})) broken_ = true;
}

}  // namespace truvo::platform
