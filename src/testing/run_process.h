#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/system_log.h"
#include "testing/temp_dir.h"

namespace truvo::testing {

// How a child process ended.
struct ChildEnd {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, if one did
};

// Starts `body` in a forked child, which exits with what `body` returns (127 when an
// exception escapes it).
pid_t StartChild(const std::function<int()>& body);
// Waits until the child `pid` has ended.
ChildEnd WaitChild(pid_t pid);
// Both: runs `body` in a child and tells how it ended.
ChildEnd RunInChild(const std::function<int()>& body);

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  std::string out;
  std::string err;
  std::vector<LoggedLine> system_log;  // what it sent to its /dev/log
};

struct ProcessOptions {
  std::optional<long long> file_size_limit{};  // RLIMIT_FSIZE in bytes
  // RLIMIT_AS in bytes, set just before the exec: the binary's loading is held to it, the
  // set-up before is not.
  std::optional<long long> address_space_limit{};
  // The user and group id to run as, root's privileges and groups given up; unset: the
  // caller's. The binary is opened and `cwd` entered before, so the directories above
  // them need not be open to that user.
  std::optional<uid_t> user{};
  // Files mounted over others (source, target) in the process's own mount namespace only,
  // such as a password database of the test's over /etc/passwd; the host's stay as they
  // are.
  std::vector<std::pair<std::string, std::string>> mounted_over{};
  // SIGCHLD ignored, as a caller may leave it to what it starts.
  bool children_ignored = false;
  // The terminal device (a PseudoTerminal's) that becomes the process's controlling
  // terminal; empty: none.
  std::string terminal{};
};

// A started process whose standard output and error go to files, and its system log to
// a socket of the test's.
struct StartedProcess {
  pid_t pid = -1;
  std::unique_ptr<TempDir> capture;
  std::unique_ptr<LogSocket> log;
};

// Starts `binary` with exactly `env` as its environment, in `cwd`, in a session of its own
// (so it has no terminal unless it is given one), with standard input from /dev/null,
// and with a /dev/log of its own (EnterPrivateSystemLog): it cannot reach the machine's
// system log. Where that cannot be had the binary is not run: it exits 126, its standard
// error saying why.
StartedProcess StartProcess(const std::string& binary, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& cwd,
                            const ProcessOptions& options = {});
ProcessResult WaitProcess(StartedProcess& process);
// The same, but a process still running after `limit_ms` is killed: its result then has
// signal SIGKILL.
ProcessResult WaitProcess(StartedProcess& process, int limit_ms);

// Waits for a run of the built binary and expects what a good run shows: exit code 0 and
// nothing on the standard streams.
void FinishQuietly(StartedProcess& process);

ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd,
                         const ProcessOptions& options = {});

}  // namespace truvo::testing
