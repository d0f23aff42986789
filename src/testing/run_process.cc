/*
 * Starts child processes for tests and gathers how they ended. StartProcess makes a capture
 * directory and a log socket in the parent, forks, and has the child set up terminal, streams,
 * limits, mounts and user before it execs the binary; a WaitProcess call then reaps it, and Result
 * reads the output files and the socket. StartChild and WaitChild do the same for a plain
 * function, without capturing anything. A StartedProcess owns its directory and socket, so it must
 * outlive the process, and it can be waited for once, because waiting gives up the pid.
 */
#include "testing/run_process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace truvo::testing {
namespace {

constexpr int kEscaped = 127;

// An exit with code 3 gives {3, 0}; death by SIGKILL gives {-1, 9}.
ChildEnd EndOf(int status) {
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Needs a process that has already been reaped, so that its own output is complete in the files.
// Take empties the socket: a second call would find no log lines.
ProcessResult Result(StartedProcess& process, ChildEnd end) {
  ProcessResult result;
  result.exit_code = end.exit_code;
  result.signal = end.signal;
  result.out = ReadFile(*process.capture / "out");
  result.err = ReadFile(*process.capture / "err");
  result.system_log = process.log->Take();
  return result;
}

// Sets the soft and the hard limit alike, so an unprivileged process cannot raise it again.
bool Limit(int resource, long long bytes) {
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return setrlimit(resource, &limit) == 0;
}

}  // namespace

pid_t StartChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  int code = kEscaped;
  // An exception must not unwind past here, or the child would go on running its copy of the
  // caller's test.
  try {
    code = body();
  } catch (...) {
  }
  // Unlike exit, this neither runs the atexit handlers nor flushes the stdio buffers copied from
  // the parent, which would otherwise take effect twice.
  _exit(code);
}

ChildEnd WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return EndOf(status);
}

ChildEnd RunInChild(const std::function<int()>& body) { return WaitChild(StartChild(body)); }

StartedProcess StartProcess(const std::string& binary, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& cwd,
                            const ProcessOptions& options) {
  StartedProcess process;
  process.capture = std::make_unique<TempDir>();
  const std::string out = *process.capture / "out", err = *process.capture / "err";
  process.log = std::make_unique<LogSocket>(*process.capture / "log");
  // Reachable by any user, as /dev/log is: a process that is not root (a set-group-ID
  // copy run by another user, a run that has become the board's user) can still log.
  if (chmod(process.capture->path().c_str(), 0711) != 0 ||
      chmod(process.log->path().c_str(), 0666) != 0) {
    throw std::runtime_error("cannot open the test's system log to every user");
  }
  const std::string scratch = *process.capture / "dev";
  MakeDirectory(scratch);
  // The arrays only borrow the strings' storage, which stays valid in the child's copy of memory
  // until the exec. Both must end in a null pointer.
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A new session has no controlling terminal, and its leader may take one; TIOCSCTTY below
    // depends on both.
    setsid();
    if (!options.terminal.empty()) {
      const int tty = open(options.terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(127);
    }
    // Opened before /dev is replaced and the user changed, so the caller's own rights and view of
    // the file system apply.
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int exe = open(binary.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || o < 0 || e < 0 || exe < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 ||
        dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0) {
      _exit(127);
    }
    // Counts for the capture files too, since they are regular files that the process writes.
    if (options.file_size_limit && !Limit(RLIMIT_FSIZE, *options.file_size_limit)) _exit(127);
    // Has to precede the change of user, which would take away the right to mount. From here on,
    // exit code 126 stands for a failed log or mount step and 127 for the other set-up steps.
    if (const std::string why = EnterPrivateSystemLog(process.log->path(), scratch); !why.empty()) {
      // Descriptor 2 is already the capture file, so this text turns up in ProcessResult::err.
      const std::string said = "no private /dev/log: " + why + "\n";
      if (write(2, said.data(), said.size()) < 0) _exit(126);
      _exit(126);
    }
    // An ignored signal stays ignored across exec, while a handler would be reset.
    if (options.children_ignored) signal(SIGCHLD, SIG_IGN);
    for (const auto& [source, target] : options.mounted_over) {
      if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(126);
    }
    if (options.user) {
      const uid_t id = *options.user;
      // Groups go first and the user id last: once that is given up, the process may no longer
      // change the others. Setting real, effective and saved ids together leaves no old id to
      // return to.
      if ((getuid() == 0 && setgroups(0, nullptr) != 0) || setresgid(id, id, id) != 0 ||
          setresuid(id, id, id) != 0) {
        _exit(127);
      }
      if (options.address_space_limit && !Limit(RLIMIT_AS, *options.address_space_limit)) {
        _exit(127);
      }
      // By descriptor: the path to the binary may be closed to that user.
      fexecve(exe, argv.data(), envp.data());
      _exit(127);
    }
    if (options.address_space_limit && !Limit(RLIMIT_AS, *options.address_space_limit)) {
      _exit(127);
    }
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  process.pid = pid;
  return process;
}

ProcessResult WaitProcess(StartedProcess& process) {
  return Result(process, WaitChild(process.pid));
}

// Polls every 10 ms, counting sleeps rather than reading a clock. With a limit of 25 it looks at
// 0, 10, 20 and 30 and then kills; a limit of 0 looks once.
ProcessResult WaitProcess(StartedProcess& process, int limit_ms) {
  constexpr int kLookEveryMs = 10;
  int status = 0;
  for (int waited = 0;; waited += kLookEveryMs) {
    const pid_t done = waitpid(process.pid, &status, WNOHANG);
    if (done == process.pid) return Result(process, EndOf(status));
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (waited >= limit_ms) break;
    usleep(kLookEveryMs * 1000);
  }
  // The pid has not been reaped, so it cannot have passed to another process. If the child ended
  // just before this, its own exit status is what gets reported.
  kill(process.pid, SIGKILL);
  return WaitProcess(process);
}

ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd,
                         const ProcessOptions& options) {
  StartedProcess process = StartProcess(binary, args, env, cwd, options);
  return WaitProcess(process);
}

void FinishQuietly(StartedProcess& process) {
  const ProcessResult r = WaitProcess(process);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out + r.err, "");
}

}  // namespace truvo::testing
