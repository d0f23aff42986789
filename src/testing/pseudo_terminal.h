#pragma once

#include <string>
#include <string_view>

namespace truvo::testing {

// A pseudo-terminal of 80 by 25. This side holds the end a terminal emulator would hold;
// device() names the end a process gets as its terminal (ProcessOptions::terminal). That
// end is kept open here too, so that typed text waits in its input and its settings last
// until a process takes it.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& device() const { return device_; }
  // Puts `keys` (printable characters, and CR for Enter) into the terminal's input, as
  // typing them would, and returns once the terminal has taken them in and echoed them.
  void Type(std::string_view keys);
  // Every byte sent to the terminal since the last call or since it was made, but the
  // echo of typed keys.
  std::string Sent();
  // What a program reading the terminal byte by byte (as a shell's line editor does) would
  // now get, without waiting.
  std::string Input();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

}  // namespace truvo::testing
