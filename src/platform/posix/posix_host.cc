#include "platform/posix/posix_host.h"

#include <fcntl.h>
#include <stdio.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/dos/attributes.h"
#include "platform/dos/names.h"
#include "platform/dos/printable.h"
#include "platform/posix/acting_user.h"
#include "platform/posix/directory_listing.h"
#include "platform/sys/errors.h"
#include "platform/sys/host_names.h"
#include "platform/sys/path_facts.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"
#include "platform/sys/transfer.h"

namespace truvo::platform {
namespace {

// Waiting for the holder of a lease on a file: this many pauses of this length.
constexpr int kLeaseWaits = 300;
constexpr long kLeasePauseNs = 10'000'000;

struct stat StatOf(Handle handle) {
  struct stat st {};
  if (Retrying([&] { return sys.fstat(handle, &st); }) != 0) RaiseErrno(errno, Site::kOther);
  return st;
}

// Syncing is not possible on every kind of file; that is not a failure of the run.
bool CannotSync(int err) { return err == EINVAL || err == EROFS || err == ENOTSUP; }

void SyncDirectory(int dir) {
  if (Retrying([&] { return sys.fsync(dir); }) != 0 && !CannotSync(errno)) {
    RaiseErrno(errno, Site::kWrite);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PosixHost::PosixHost(std::vector<std::string> environment, TerminalOpener open_terminal,
                     EnvLookup drives, ActAs act_as)
    : environment_(std::move(environment)),
      user_(act_as),
      names_(drives ? NameWalker(std::move(drives), &user_) : NameWalker(environment_, &user_)),
      open_terminal_(std::move(open_terminal)) {
  // A root run may become the board's owner on its first walk: what root's caller gave
  // (the terminal, the system log) is opened before.
  if (user_.RootRun()) {
    Console();
    sys.open_system_log();
  }
}

void PosixHost::ChangeDrive(std::string_view directory) {
  if (char drive = DriveOf(directory)) names_.ChangeDrive(drive);
}

PosixHost::OpenFile& PosixHost::Known(Handle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) RaiseDos(dos::kInvalidFunction);
  return it->second;
}

bool PosixHost::CheckKind(const WalkedName& walked, const struct stat& st, Access access) {
  if (S_ISDIR(st.st_mode)) RaiseDos(dos::kAccessDenied);
  // A character device is let through only where the file layer appends (reading to find
  // the end, then writing), which refuses a device on its own terms (54) before any byte.
  if (S_ISCHR(st.st_mode) && (access == Access::kReadWrite || access == Access::kAppend)) {
    return true;
  }
  if (!S_ISREG(st.st_mode)) names_.Refuse(walked, st, "not a regular file");
  // Another name for the same file could be one of a file outside the board.
  if (st.st_nlink != 1) names_.Refuse(walked, st, "a file with other links");
  return false;
}

namespace {

// A look at a file's ACL: never through a link, never waiting, never a terminal.
constexpr int kLookFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;

}  // namespace

bool PosixHost::Admit(const WalkedName& walked, int fd, const struct stat& st) {
  if (!user_.RootRun()) return false;
  Fd looked;
  if (fd < 0 && S_ISREG(st.st_mode)) {
    int got = Retrying(
        [&] { return sys.openat(walked.TargetDir(), walked.target.c_str(), kLookFlags, 0); });
    // Unreadable for the user the run is, or changed since: the mode says who can write.
    if (got < 0 && errno != EACCES && errno != EPERM && errno != ENOENT && errno != ELOOP &&
        !IsAgain(errno)) {
      RaiseErrno(errno, Site::kLastComponent);
    }
    looked = Fd(got);
    // Another file under the name since the lookup: its ACL says nothing of the one judged.
    if (looked.valid()) {
      const struct stat now = StatOf(looked.get());
      if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) looked = Fd();
    }
    fd = looked.get();
  }
  // A file another user may write steers what a run does with it (config.pro names where
  // echomail.jam goes), and root's own may have been put where it is by whoever may put
  // things in its directory.
  const PlaceFacts facts = user_.LookAt(fd, st);
  std::optional<PlaceFacts> holder;
  if (st.st_uid == 0) {
    const int dir = walked.TargetDir();
    holder = user_.LookAt(dir, StatOf(dir));
  }
  const Verdict verdict = user_.Judge(facts, holder ? &*holder : nullptr);
  if (verdict.standing == Standing::kRefused) names_.RefuseByRule(walked, st, verdict);
  if (verdict.standing != Standing::kBecomes) return false;
  switch (user_.BecomeBoardUser(verdict, walked.path, st)) {
    case RunUser::Drop::kAlready:
      return false;
    case RunUser::Drop::kDone:
      return true;
    case RunUser::Drop::kFailed:
      break;
  }
  names_.Refuse(walked, st, kCannotBecomeOwner);
}

namespace {

int OpenFlags(Access access) {
  // Opened non-blocking so that a FIFO or device never holds the run up; a regular file is
  // switched back to blocking once opened. Never through a link: the walk has followed
  // those it may.
  const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
  switch (access) {
    case Access::kRead:
      return flags | O_RDONLY;
    case Access::kWrite:
      return flags | O_WRONLY;
    case Access::kReadWrite:
      return flags | O_RDWR;
    case Access::kAppend:
      return flags | O_WRONLY | O_APPEND;
  }
  return flags | O_RDONLY;
}

void MakeBlocking(int fd) {
  int status = Retrying([&] { return sys.fcntl(fd, F_GETFL, 0); });
  if (status < 0 || Retrying([&] { return sys.fcntl(fd, F_SETFL, status & ~O_NONBLOCK); }) != 0) {
    RaiseErrno(errno, Site::kOther);
  }
}

}  // namespace

Handle PosixHost::Open(std::string_view name, Access access, IfMissing if_missing) {
  for (int lookup = 1; lookup <= kLookups; ++lookup) {
    WalkedName walked = names_.Walk(name);
    if (std::optional<Handle> opened = OpenWalked(walked, access, if_missing)) return *opened;
  }
  RaiseDos(dos::kAccessDenied);
}

std::optional<Handle> PosixHost::OpenWalked(WalkedName& walked, Access access, IfMissing if_missing,
                                            bool made_private) {
  // A link that leads to nothing is not a file, and nothing is made through it.
  const bool there = walked.Reached();
  if (!there && if_missing == IfMissing::kAbsent) return kNoHandle;
  if (walked.end == WalkEnd::kDanglingLink) RaiseDos(dos::kFileNotFound);
  if (!there && if_missing == IfMissing::kFail) RaiseDos(dos::kFileNotFound);
  // Nothing that is not a board file is opened at all.
  if (there) CheckKind(walked, walked.st, access);
  const int how = there ? OpenFlags(access) : OpenFlags(access) | O_CREAT | O_EXCL;
  const mode_t create = made_private ? 0600 : CreateMode();
  // EAGAIN here is a lease being broken: the holder is told, and is given a few seconds
  // to give way.
  int fd =
      Retrying([&] { return sys.openat(walked.TargetDir(), walked.target.c_str(), how, create); },
               kLeaseWaits, kLeasePauseNs);
  if (fd < 0) {
    // Made, removed or swapped for a link since the lookup: it is looked up again.
    if (errno == EEXIST || errno == ELOOP || (errno == ENOENT && there)) {
      return std::nullopt;
    }
    // With O_CREAT, ENOENT means the directory is gone.
    if (errno == ENOENT) RaiseDos(dos::kPathNotFound);
    RaiseErrno(errno, Site::kLastComponent);
  }
  Fd opened(fd);
  const struct stat st = StatOf(fd);
  OpenFile file{CheckKind(walked, st, access), Fd()};
  // Nothing of it is used before the rule has its say; a run that has just become another
  // user opens it again as that user.
  if (there && Admit(walked, fd, st)) return std::nullopt;
  if (!file.device) MakeBlocking(fd);
  if (!there) {
    file.created_dir =
        walked.target_dir.get() >= 0 ? std::move(walked.target_dir) : std::move(walked.dir);
  }
  open_[fd] = std::move(file);
  return opened.release();
}

void PosixHost::Close(Handle handle) {
  // Only a handle this host gave out: another number may be the board's lock.
  if (open_.erase(handle) == 0) RaiseDos(dos::kInvalidFunction);
  // The descriptor is released even when close reports EINTR; it must not be closed twice.
  if (sys.close(handle) != 0 && errno != EINTR) RaiseErrno(errno, Site::kWrite);
}

std::size_t PosixHost::ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) {
  // A device or FIFO with nothing to give yet reads as its end, never as a wait.
  const NotReady not_ready = Known(handle).device ? NotReady::kEnds : NotReady::kPause;
  const Transferred read = ReadFullyAt(handle, offset, buffer, size, {not_ready});
  if (read.error != 0) RaiseErrno(read.error, Site::kRead);
  return read.done;
}

std::size_t PosixHost::Write(Handle handle, const char* data, std::size_t size) {
  const Transferred written = WriteFully(handle, {data, size}, {NotReady::kPause});
  // No room (a full disk, a quota, a file-size limit) is a short write, error 61.
  if (written.error != 0 && !IsNoRoom(written.error)) RaiseErrno(written.error, Site::kWrite);
  return written.done;
}

void PosixHost::Cut(Handle handle) {
  if (Known(handle).device) return;
  off_t at = Retrying([&] { return sys.lseek(handle, 0, SEEK_CUR); });
  if (at < 0 || Retrying([&] { return sys.ftruncate(handle, at); }) != 0) {
    RaiseErrno(errno, Site::kWrite);
  }
}

void PosixHost::Seek(Handle handle, std::uint64_t offset) {
  if (Retrying([&] { return sys.lseek(handle, static_cast<off_t>(offset), SEEK_SET); }) < 0) {
    RaiseErrno(errno, Site::kRead);
  }
}

std::uint64_t PosixHost::Size(Handle handle) {
  return static_cast<std::uint64_t>(StatOf(handle).st_size);
}

bool PosixHost::IsCharDevice(Handle handle) { return Known(handle).device; }

bool PosixHost::Deletable(const WalkedName& walked, Handle only_if_open_as) {
  if (!walked.Reached()) RaiseDos(dos::kFileNotFound);
  const struct stat& named = walked.st;
  if (only_if_open_as != kNoHandle && !SameFile(named, StatOf(only_if_open_as))) return false;
  // What may not be opened to be written may not be deleted either. A run that becomes
  // another user here goes on as that user: what follows is asked of the system as them.
  CheckKind(walked, named, Access::kWrite);
  Admit(walked, -1, named);
  // DOS refuses to delete a read-only file: one with no write permission at all, or one
  // this user could not open for writing.
  if (IsReadOnlyMode(named.st_mode)) RaiseDos(dos::kAccessDenied);
  if (Retrying([&] {
        return sys.faccessat(walked.TargetDir(), walked.target.c_str(), W_OK, AT_EACCESS);
      }) != 0 &&
      errno != EROFS) {
    RaiseErrno(errno, Site::kLastComponent);
  }
  return true;
}

bool PosixHost::Delete(std::string_view name, Handle only_if_open_as) {
  const WalkedName walked = names_.Walk(name);
  if (!Deletable(walked, only_if_open_as)) return false;
  // The entry removed is the one checked: the name (a link the sysop made, or the file)
  // in the directory the walk ended on, unless it was replaced meanwhile.
  struct stat now {};
  if (Retrying([&] {
        return sys.fstatat(walked.dir.get(), walked.entry.c_str(), &now, AT_SYMLINK_NOFOLLOW);
      }) != 0) {
    RaiseErrno(errno, Site::kLastComponent);
  }
  if (!SameFile(now, walked.own)) return false;
  if (Retrying([&] { return sys.unlinkat(walked.dir.get(), walked.entry.c_str(), 0); }) != 0) {
    RaiseErrno(errno, Site::kLastComponent);
  }
  return true;
}

void PosixHost::CheckNewName(std::string_view new_name) {
  if (new_name.empty() || DirectoryPartLength(new_name) != 0 || HasWildcard(new_name)) {
    RaiseDos(dos::kInvalidFunction);
  }
}

std::optional<PosixHost::RenamePlan> PosixHost::PlanRename(const WalkedName& from,
                                                           std::string_view new_name,
                                                           Handle only_if_open_as) {
  // A file that could not be deleted is not taken over either: its tags would be stuck.
  if (!Deletable(from, only_if_open_as)) return std::nullopt;
  // The new name is free only while no entry of the directory spells it, in any case.
  const std::string dir = HostParent(from.path);
  RenamePlan plan{HostJoin(dir, new_name), {}};
  for (const std::string& entry : ListDirectoryAt(from.dir.get())) {
    if (EqualIgnoringAsciiCase(entry, new_name)) plan.spelled.push_back(HostJoin(dir, entry));
  }
  return plan;
}

Renamed PosixHost::Rename(std::string_view name, std::string_view new_name,
                          Handle only_if_open_as) {
  CheckNewName(new_name);
  const WalkedName from = names_.Walk(name);
  if (!from.Reached()) return Renamed::kGone;
  const std::optional<RenamePlan> plan = PlanRename(from, new_name, only_if_open_as);
  if (!plan) return Renamed::kOtherFile;
  if (!plan->spelled.empty()) RaiseDos(dos::kAccessDenied);
  const std::string to_entry(new_name);
  // Within the directory the walk ended on: the entry checked, under the new name.
  const int dir = from.dir.get();
  // `may_replace`: on a file system that cannot promise not to replace, a plain rename,
  // since the new name was free a moment ago and only the board's own user could take it
  // meanwhile. Never for a move back: the old name may be the board's fresh echotoss.log.
  auto move = [dir](const std::string& from, const std::string& to, bool may_replace) {
    int moved = Retrying(
        [&] { return sys.renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE); });
    if (moved != 0 && may_replace && (errno == EINVAL || errno == ENOSYS)) {
      moved = Retrying([&] { return sys.renameat2(dir, from.c_str(), dir, to.c_str(), 0); });
    }
    return moved;
  };
  if (move(from.entry, to_entry, true) != 0) {
    if (errno == EEXIST) RaiseDos(dos::kAccessDenied);
    if (errno == ENOENT) return Renamed::kGone;  // deleted since the look
    RaiseErrno(errno, Site::kLastComponent);
  }
  // What was moved is checked: another program may have put a new entry under the old
  // name between the look and the move. That one goes back, if its name is still free.
  // Should that look fail, the file stays under the new name, for the next run to finish.
  struct stat moved {};
  if (Retrying([&] { return sys.fstatat(dir, to_entry.c_str(), &moved, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    RaiseErrno(errno, Site::kLastComponent);
  }
  const bool ours = SameFile(moved, from.own);
  if (!ours) move(to_entry, from.entry, false);
  SyncDirectory(dir);
  return ours ? Renamed::kRenamed : Renamed::kOtherFile;
}

void PosixHost::Sync(Handle handle) {
  OpenFile& file = Known(handle);
  if (file.device) return;
  if (Retrying([&] { return sys.fdatasync(handle); }) != 0 && !CannotSync(errno)) {
    RaiseErrno(errno, Site::kWrite);
  }
  if (file.created_dir.get() >= 0) {
    SyncDirectory(file.created_dir.get());
    file.created_dir = Fd();
  }
}

// Printable only: bytes from the board's files can neither end the line nor forge another.
void PosixHost::SystemLog(LogPriority priority, std::string_view line) {
  const int level = priority == LogPriority::kInfo      ? LOG_INFO
                    : priority == LogPriority::kWarning ? LOG_WARNING
                                                        : LOG_ERR;
  sys.system_log(level, Printable(line).c_str());
}

Date PosixHost::Today() {
  time_t now = sys.time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Terminal* PosixHost::Console() {
  if (!terminal_asked_) {
    terminal_asked_ = true;
    if (open_terminal_) terminal_ = open_terminal_();
  }
  return terminal_.get();
}

}  // namespace truvo::platform
