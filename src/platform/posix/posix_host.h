#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/environment.h"
#include "platform/host.h"
#include "platform/posix/acting_user.h"
#include "platform/posix/jam_headers.h"
#include "platform/posix/walk.h"

namespace truvo::platform {

// The host layer on Linux: DOS-style names resolved against the host file system, DOS
// drives through DOSDRIVE_X variables, the terminal opened directly. Every system call
// goes through the table of platform/sys/syscalls.h.
class PosixHost : public Host {
 public:
  // `environment` is the process's entry list; `open_terminal` is asked once, on the first
  // console use, and may give null. `drives`, when given, is what the walks look the drive
  // variables up in instead of `environment` (truvo-check's, which notes what they read).
  // `act_as` kBoardUser: a run started by root becomes the board's user where the rule
  // of acting_user.h says, and refuses what it refuses.
  using TerminalOpener = std::function<std::unique_ptr<Terminal>()>;
  PosixHost(std::vector<std::string> environment, TerminalOpener open_terminal,
            EnvLookup drives = {}, ActAs act_as = ActAs::kStartingUser);

  Handle Open(std::string_view name, Access access, IfMissing if_missing) override;
  void Close(Handle handle) override;
  std::size_t ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) override;
  std::size_t Write(Handle handle, const char* data, std::size_t size) override;
  void Cut(Handle handle) override;
  void Seek(Handle handle, std::uint64_t offset) override;
  std::uint64_t Size(Handle handle) override;
  bool IsCharDevice(Handle handle) override;
  bool Delete(std::string_view name, Handle only_if_open_as) override;
  Renamed Rename(std::string_view name, std::string_view new_name, Handle only_if_open_as) override;
  bool WaitForWriters(Handle handle) override;
  void Sync(Handle handle) override;
  std::optional<LockHolder> LockBoard(std::string_view name) override;
  void ChangeDrive(std::string_view directory) override;
  std::string HostPath(std::string_view name) override;
  void SystemLog(LogPriority priority, std::string_view line) override;
  const std::vector<std::string>& Environment() override { return environment_; }
  Date Today() override;
  Terminal* Console() override;

 public:
  // What truvo-check asks of the real host besides the Host seam: the walks, and the rules
  // each change is checked by before it is made.

  // How many times a name is looked up again when what a lookup found changed before it
  // could be opened (a file made or a link put in meanwhile); then 75.
  static constexpr int kLookups = 8;

  NameWalker& Names() { return names_; }
  const NameWalker& Names() const { return names_; }
  // Whom the run acts as.
  const RunUser& User() const { return user_; }
  // The directory a name names (76 when it is missing).
  Fd OpenDirectory(std::string_view name);
  // Refuses (75) what the walked lock file must not be, before it is opened: a link, or
  // anything CheckKind refuses a file that is written.
  void CheckLockFile(const WalkedName& walked);
  // Whether another program holds the board's lock on the open lock file `fd` (any
  // descriptor of it; nothing is taken): its holder, as far as the system names it.
  static std::optional<LockHolder> LockHeld(int fd);
  // Takes from the open lock file `fd` the permission to read of users who may not write
  // it, by its mode and its ACL; without `fix` (a check) only tells whether that would be
  // allowed. Refuses (75) one this user may not change so.
  void GuardLockReaders(const WalkedName& walked, int fd, bool fix);
  // Opens what `walked` found (or creates it), as Open; none when it changed since the walk
  // and must be looked up again. With `made_private`, a file it makes is made for its
  // owner alone, whatever the umask and the directory's default ACL.
  std::optional<Handle> OpenWalked(WalkedName& walked, Access access, IfMissing if_missing,
                                   bool made_private = false);
  // Refuses what a board file must not be, for `access`: a directory (5), anything but a
  // regular file, a file with other links (75). True for a character device where one is
  // taken (the run log's, which the file layer refuses on its own terms).
  bool CheckKind(const WalkedName& walked, const struct stat& st, Access access);
  // The rule for a file that a root run is about to use (`walked`, with status `st`, open
  // as `fd`, or -1: then opened for a look at its ACL where it can be): refused (75), or
  // the run made the one user besides root who can change it. True when the run has just
  // become that user: what was opened or looked at as root is to be looked up again.
  bool Admit(const WalkedName& walked, int fd, const struct stat& st);
  // Raises what Delete would for the walked name; false when it names another file than
  // the one open under `only_if_open_as`.
  bool Deletable(const WalkedName& walked, Handle only_if_open_as);
  // Raises 1 for a new name that is not a plain name in the same directory.
  static void CheckNewName(std::string_view new_name);
  // What Rename would do with the walked name: the host path it would be given, and those
  // of the entries that spell that name already, in any letter case (the rename is then
  // refused, 75); none when it names another file than the one open under
  // `only_if_open_as`. Raises what Delete would.
  struct RenamePlan {
    std::string to;
    std::vector<std::string> spelled;
  };
  std::optional<RenamePlan> PlanRename(const WalkedName& from, std::string_view new_name,
                                       Handle only_if_open_as);
  // Raises what making a file in the walked name's directory would (its kind and owner
  // left to the open's own rules): a directory this user may not write in.
  void MayCreateIn(const WalkedName& walked);
  // Raises what opening the walked file for `access` would, by its permissions for the
  // user the run acts as.
  void MayOpen(const WalkedName& walked, Access access);
  // What LockBoard would raise for the walked lock file before it waits, and who holds the
  // lock now, the file never made and the lock never taken; none when it changed since
  // the walk and must be looked up again.
  struct LockProbe {
    bool exists = false;
    std::optional<LockHolder> held;  // by another program, now
  };
  std::optional<LockProbe> ProbeLock(WalkedName& walked);

 private:
  std::vector<std::string> environment_;
  RunUser user_;  // before names_, whose walks act as it
  NameWalker names_;
  JamHeaders jam_headers_;  // of the base directories HostPath has looked in

  struct OpenFile {
    bool device;     // a character device (run log only): EAGAIN there means "nothing yet"
    Fd created_dir;  // the directory whose entry Open made, until it is synced
  };
  OpenFile& Known(Handle handle);

  TerminalOpener open_terminal_;
  bool terminal_asked_ = false;
  std::unique_ptr<Terminal> terminal_;
  std::unordered_map<Handle, OpenFile> open_;
  // Opens the walked lock file for reading and writing, creating it when missing, and
  // makes sure no one who may not write it may open it; none when it changed since the
  // walk and must be looked up again.
  std::optional<Fd> OpenLockFile(WalkedName& walked);
  // Gives the lock file just made for its owner alone (open as `fd`) the permissions a
  // board file made there gets, less every permission to read without the one to write.
  void OpenNewLockFile(const WalkedName& walked, int fd);
  // The mode the run makes a file with, before the umask: what a run still root makes,
  // only root may write, so that the next run can trust it whatever the umask.
  mode_t CreateMode() const { return user_.RootRun() && !user_.ActingAs() ? 0644 : 0666; }

  Fd lock_;  // the board's lock file, while its lock is held
};

}  // namespace truvo::platform
