#pragma once

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace truvo::testing {

// A private tmux server (own socket, no status line) running one shell script in an 80 by
// 25 terminal, for reading the screen a command leaves.
class Tmux {
 public:
  // `server_prefix`: shell words the server is started under (such as a wrapper that
  // gives it a /dev/log of the test's own).
  explicit Tmux(std::string server_prefix = "");
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts `script` (sh syntax) in a new session; it should print `marker` when done.
  void Run(const std::string& script);
  // Types `text` (no quotes in it) at the terminal, as a user would.
  void Type(const std::string& text);
  // The screen's rows, trailing blanks removed, once `marker` shows (or after a timeout).
  std::vector<std::string> ScreenWhen(const std::string& marker);

  static bool Available();

 private:
  std::string Tmux_(const std::string& args, const std::string& prefix = "");
  TempDir dir_;
  std::string server_prefix_;
};

}  // namespace truvo::testing
