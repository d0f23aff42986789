#pragma once

#include <string>
#include <vector>

namespace truvo::testing {

// What a test sees of the system log, whichever way the line was sent.
struct LoggedLine {
  int priority;  // syslog's LOG_INFO, LOG_ERR, ...
  std::string text;
  bool operator==(const LoggedLine&) const = default;
};

// The texts alone.
std::vector<std::string> TextsOf(const std::vector<LoggedLine>& lines);

// The system-log slot of the system-call table taken over while this lives: every line
// the code under test logs is kept here instead of reaching syslog.
class CapturedSystemLog {
 public:
  CapturedSystemLog();
  ~CapturedSystemLog();
  CapturedSystemLog(const CapturedSystemLog&) = delete;
  CapturedSystemLog& operator=(const CapturedSystemLog&) = delete;
  std::vector<LoggedLine> lines;
  // The texts alone.
  std::vector<std::string> Texts() const;

 private:
  CapturedSystemLog* outer_;
  void (*saved_)(int, const char*);
};

// Puts slots that drop every line (and connect to nothing) in the table, so that no unit
// test can reach the machine's system log by accident; a CapturedSystemLog still sees
// what is logged.
void KeepTestsFromTheSystemLog();

// A datagram socket at `path` that stands in for /dev/log: a log daemon of the test's own.
class LogSocket {
 public:
  explicit LogSocket(const std::string& path);
  ~LogSocket();
  LogSocket(const LogSocket&) = delete;
  LogSocket& operator=(const LogSocket&) = delete;
  const std::string& path() const { return path_; }
  // Every message received and not yet taken, as syslog sent it:
  // "<PRI>date time ident[pid]: text".
  std::vector<std::string> TakeRaw();
  // The same, as priority (without the facility) and text.
  std::vector<LoggedLine> Take();

 private:
  std::string path_;
  int fd_;
};

// In a child process about to exec a binary under test: gives it a mount namespace of
// its own whose /dev holds the real devices, but whose /dev/log is `socket`, so nothing
// the binary logs reaches the machine's system log. `scratch` is an empty directory the
// real /dev can be mounted on. Uses an unprivileged user namespace where the process
// may not make a mount namespace alone. Returns "" on success, else why it failed: then
// the binary must not be run.
std::string EnterPrivateSystemLog(const std::string& socket, const std::string& scratch);

}  // namespace truvo::testing
