#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace truvo::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  std::string out;
  std::string err;
};

struct ProcessOptions {
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; negative: none
  // The user and group id to run as, root's privileges and groups given up; negative: the
  // caller's. The binary is opened and `cwd` entered before, so the directories above
  // them need not be open to that user.
  int user = -1;
  // The terminal device (a PseudoTerminal's) that becomes the process's controlling
  // terminal; empty: none.
  std::string terminal{};
};

// A started process whose standard output and error go to files.
struct StartedProcess {
  pid_t pid = -1;
  std::unique_ptr<TempDir> capture;
};

// Starts `binary` with exactly `env` as its environment, in `cwd`, in a session of its own
// (so it has no terminal unless it is given one), with standard input from /dev/null.
StartedProcess StartProcess(const std::string& binary, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& cwd,
                            const ProcessOptions& options = {});
ProcessResult WaitProcess(StartedProcess& process);
// The same, but a process still running after `limit_ms` is killed: its result then has
// signal SIGKILL.
ProcessResult WaitProcess(StartedProcess& process, int limit_ms);

ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd,
                         const ProcessOptions& options = {});

}  // namespace truvo::testing
