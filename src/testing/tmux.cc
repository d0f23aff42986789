/*
 * Drives tmux through shell commands, with the socket, configuration and script all kept in one
 * temporary directory. Run starts the server, Type sends keys to it and ScreenWhen polls its
 * screen; errors from tmux itself are discarded.
 */
#include "testing/tmux.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

namespace truvo::testing {
namespace {

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
  pclose(pipe);
  return out;
}

}  // namespace

Tmux::Tmux(std::string server_prefix) : server_prefix_(std::move(server_prefix)) {
  WriteFile(dir_ / "tmux.conf", "set -g status off\nset -g remain-on-exit on\n");
}

// Runs before dir_ is destroyed, while the socket needed to reach the server still exists.
Tmux::~Tmux() { Tmux_("kill-server"); }

bool Tmux::Available() { return system("command -v tmux >/dev/null 2>&1") == 0; }

std::string Tmux::Tmux_(const std::string& args, const std::string& prefix) {
  return Capture("LANG=C.UTF-8 " + prefix + (prefix.empty() ? "" : " ") + "tmux -S '" +
                 dir_ / "sock" + "' -f '" + dir_ / "tmux.conf" + "' " + args + " 2>/dev/null");
}

void Tmux::Run(const std::string& script) {
  // The script stays alive after its marker so the screen can be read.
  WriteFile(dir_ / "run.sh", script + "\nsleep 30\n");
  // This call starts the server, so it alone needs the prefix.
  Tmux_("new-session -d -x 80 -y 25 sh '" + dir_ / "run.sh" + "'", server_prefix_);
}

void Tmux::Type(const std::string& text) { Tmux_("send-keys -l '" + text + "'"); }

std::vector<std::string> Tmux::ScreenWhen(const std::string& marker) {
  std::string screen;
  // Sleeps up to 200 times 50 ms, ten seconds, then goes on with the last screen read.
  for (int tries = 0; tries < 200; ++tries) {
    screen = Tmux_("capture-pane -p");
    if (screen.find(marker) != std::string::npos) break;
    usleep(50 * 1000);
  }
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) {
    // On a blank row npos + 1 wraps to 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  rows.resize(25);
  return rows;
}

}  // namespace truvo::testing
