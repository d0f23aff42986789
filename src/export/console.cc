#include "export/console.h"

#include <algorithm>

namespace truvo {

platform::Terminal* Console::Screen() {
  // The host gives its terminal, or none, for the whole run: it is asked once.
  if (!asked_) {
    asked_ = true;
    screen_ = host_.Console();
    if (screen_ != nullptr) width_ = std::max(1, screen_->Width());
  }
  return screen_;
}

void Console::ConsoleClear() {
  platform::Terminal* screen = Screen();
  if (screen == nullptr) return;
  screen->Clear();
  column_ = 1;
}

void Console::ConsoleEndLine() {
  platform::Terminal* screen = Screen();
  if (screen == nullptr) return;
  screen->NewLine();
  column_ = 1;
}

void Console::ConsoleWrite(std::string_view text) {
  if (text.empty()) return;
  platform::Terminal* screen = Screen();
  if (screen == nullptr) return;
  if (column_ == 0) column_ = std::clamp(screen->StartColumn(), 1, width_);
  const std::size_t width = static_cast<std::size_t>(width_);
  // A text that fits on a row but not in what is left of this one starts on the next.
  if (column_ + text.size() - 1 > width && text.size() <= width) ConsoleEndLine();
  while (!text.empty()) {
    std::size_t room = width - static_cast<std::size_t>(column_) + 1;
    std::size_t part = std::min(room, text.size());
    screen->Show(text.substr(0, part));
    text.remove_prefix(part);
    column_ += static_cast<int>(part);
    // Writing the last column moves the cursor to the next row at once.
    if (column_ > width_) ConsoleEndLine();
  }
}

}  // namespace truvo
