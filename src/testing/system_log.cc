/*
 * Keeps what tests log away from the machine's syslog, by two routes. Inside the test process, the
 * system-log slot of platform::sys points at Record, which appends to the innermost
 * CapturedSystemLog or drops the line. For a binary that is exec'd, LogSocket receives the
 * datagrams and EnterPrivateSystemLog builds a /dev whose log entry links to that socket. The
 * second route changes the namespaces of the calling process for good, so it belongs in a forked
 * child.
 */
#include "testing/system_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/sys/syscalls.h"

namespace truvo::testing {
namespace {

// The innermost live capture. Captures nest, and must end in the reverse order of their making.
CapturedSystemLog* current = nullptr;

void Record(int priority, const char* line) {
  if (current != nullptr) current->lines.push_back({priority, line});
}

// Reads errno, so call it straight after the failing call, before anything that may change errno.
std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The id map files take a single write, so a partial one counts as failure and is not continued.
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return whole;
}

// A mount namespace, made with a user namespace of the same user where this process
// may not make one alone.
std::string UnshareMounts() {
  if (unshare(CLONE_NEWNS) == 0) return "";
  if (errno != EPERM) return Failed("unshare(CLONE_NEWNS)");
  // Read before the unshare: in a new user namespace without a map, these calls return the
  // overflow ids instead.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return Failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
  }
  // The order matters: an unprivileged process may write gid_map only after setgroups has been
  // denied. User 1000 yields the map "1000 1000 1", one id mapped to itself, so the process keeps
  // its identity.
  if (!WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/uid_map",
                     std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !WriteProcFile("/proc/self/gid_map",
                     std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    return Failed("mapping the user into its namespace");
  }
  return "";
}

// /dev/NAME as it is in the real /dev, now mounted on `real`: a link made again, anything
// else mounted over an entry of its kind. An entry that cannot be had is left out.
void CarryOver(const std::string& real, const char* name) {
  const std::string from = real + "/" + name, to = std::string("/dev/") + name;
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return;
  // The pty multiplexer finds its instance beside itself: as a link into pts/ it finds
  // the devpts mounted there.
  if (std::string_view(name) == "ptmx") {
    symlink("pts/ptmx", to.c_str());
    return;
  }
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    // readlink adds no terminator, hence the byte held back for it.
    const ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
    if (n < 0) return;
    target[n] = '\0';
    if (symlink(target, to.c_str()) != 0) return;
    return;
  }
  // A bind mount needs a target of matching kind: a directory for a directory, and a plain file
  // will do for a device node or socket.
  if (S_ISDIR(st.st_mode)) {
    if (mkdir(to.c_str(), 0755) != 0) return;
  } else {
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    close(fd);
  }
  if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    // Without this, an empty file or directory would stay behind, posing as the device.
    S_ISDIR(st.st_mode) ? rmdir(to.c_str()) : unlink(to.c_str());
  }
}

}  // namespace

// Remembers both the outer capture and the slot's former function, so that ending an inner capture
// makes the outer one receive lines again.
CapturedSystemLog::CapturedSystemLog() : outer_(current), saved_(platform::sys.system_log) {
  current = this;
  platform::sys.system_log = Record;
}

CapturedSystemLog::~CapturedSystemLog() {
  platform::sys.system_log = saved_;
  current = outer_;
}

std::vector<std::string> TextsOf(const std::vector<LoggedLine>& lines) {
  std::vector<std::string> texts;
  for (const LoggedLine& line : lines) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> CapturedSystemLog::Texts() const { return TextsOf(lines); }

void KeepTestsFromTheSystemLog() {
  platform::sys.system_log = Record;
  // Nor is the machine's log connected to, as a run by root does before it drops.
  platform::sys.open_system_log = [] {};
}

LogSocket::LogSocket(const std::string& path) : path_(path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path has to leave room for a terminating zero, which the zeroed address supplies.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  path.copy(address.sun_path, path.size());
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(Failed("socket"));
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The message is made before close, which could change errno.
    const std::string why = Failed("bind " + path);
    close(fd_);
    throw std::runtime_error(why);
  }
}

LogSocket::~LogSocket() {
  close(fd_);
  // Closing a bound socket leaves its file in place.
  unlink(path_.c_str());
}

std::vector<std::string> LogSocket::TakeRaw() {
  std::vector<std::string> messages;
  char buffer[4096];
  // MSG_DONTWAIT makes recv fail once the queue is empty, which ends the loop instead of blocking.
  // A datagram longer than the buffer is cut to 4096 bytes.
  for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    messages.emplace_back(buffer, static_cast<std::size_t>(n));
  }
  return messages;
}

std::vector<LoggedLine> LogSocket::Take() {
  std::vector<LoggedLine> lines;
  for (const std::string& message : TakeRaw()) {
    // "<PRI>Mmm dd hh:mm:ss ident[pid]: text"
    const std::size_t close = message.find('>');
    const std::size_t text = message.find("]: ");
    // A message of another shape is kept whole with priority -1, so a test still sees it.
    if (message.empty() || message[0] != '<' || close == std::string::npos ||
        text == std::string::npos) {
      lines.push_back({-1, message});
      continue;
    }
    // The number holds facility and priority together: "<30>" gives 30 & 7 = 6, which is LOG_INFO.
    // Adding 3 steps over "]: ".
    lines.push_back(
        {std::stoi(message.substr(1, close - 1)) & LOG_PRIMASK, message.substr(text + 3)});
  }
  return lines;
}

std::string EnterPrivateSystemLog(const std::string& socket, const std::string& scratch) {
  if (std::string why = UnshareMounts(); !why.empty()) return why;
  // Nothing done here may reach the machine's own mounts.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Failed("making the mounts private");
  }
  // The real /dev must be reachable at `scratch` before the tmpfs covers it, as CarryOver takes
  // the entries from there. MS_REC brings along mounts below it, such as devpts.
  if (mount("/dev", scratch.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return Failed("mounting /dev on " + scratch);
  }
  if (mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0) return Failed("a tmpfs on /dev");
  DIR* dir = opendir(scratch.c_str());
  if (dir == nullptr) return Failed("opendir " + scratch);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The machine's own log entry is left out, which also keeps the name free for the link made
    // below.
    if (name != "." && name != ".." && name != "log") CarryOver(scratch, entry->d_name);
  }
  closedir(dir);
  if (symlink(socket.c_str(), "/dev/log") != 0) return Failed("symlink /dev/log");
  return "";
}

}  // namespace truvo::testing
