#pragma once

#include <string_view>

#include "platform/host.h"

namespace truvo {

// The text screen the utility reports on. It decides every wrap and line end itself,
// tracking the cursor's column; with no terminal everything is dropped.
class Console {
 public:
  explicit Console(platform::Host& host) : host_(host) {}

  void ConsoleClear();
  void ConsoleWrite(std::string_view text);
  void ConsoleEndLine();

 private:
  platform::Terminal* Screen();

  platform::Host& host_;
  bool asked_ = false;
  platform::Terminal* screen_ = nullptr;
  int width_ = 0;
  int column_ = 0;  // 0: not yet known (asked from the terminal at the first text)
};

}  // namespace truvo
