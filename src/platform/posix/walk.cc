#include "platform/posix/walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "platform/dos/names.h"
#include "platform/dos/resolution.h"
#include "platform/posix/acting_user.h"
#include "platform/posix/walk_steps.h"
#include "platform/sys/errors.h"
#include "platform/sys/host_names.h"
#include "platform/sys/retry.h"
#include "platform/sys/syscalls.h"

namespace truvo::platform {
namespace {

// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;
// A link itself, to check its owner and read it.
constexpr int kLinkFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

constexpr char kOtherUsersLink[] = "a link owned by another user";

// Follows links and enters directories for one name, counting the links it follows.
class Walker {
 public:
  // `user`: whom the run acts as (none: the process as it is); a root run's walk heeds the
  // rule at every place, and may make the run another user (see acting_user.h).
  Walker(std::optional<Refusal>* refused, RunUser* user)
      : refused_(refused),
        user_(user),
        guarded_(user != nullptr && user->RootRun()),
        starting_(user != nullptr ? user->StartingUser() : sys.geteuid()) {}

  // The directory where a walk starts: `path` (the sysop's: a drive's directory, "/" or
  // the current directory) opened as it is. A root run reaches it from "/" (or the current
  // directory) one component at a time, each directory and link passed in turn, once: the
  // directory reached is kept by the run's user for the run's later walks, which may be
  // another user's by then.
  Fd Start(const std::string& path) {
    if (!guarded_) return OpenStart(path);
    std::map<std::string, ReachedDirectory>& reached = user_->Reached();
    if (auto it = reached.find(path); it != reached.end()) return Duplicate(it->second.dir.get());
    const bool absolute = !path.empty() && path[0] == '/';
    std::string where = absolute ? "/" : ".";
    Fd at = Top(where);
    on_start_ = true;
    for (std::string_view part : SplitAt(path, IsSlash)) {
      if (part == ".") continue;
      where = HostJoin(where, part);
      at = Enter(at.get(), std::string(part), where);
    }
    on_start_ = false;
    reached.emplace(path, ReachedDirectory{Duplicate(at.get()), path, {}});
    return at;
  }

  // Start, or none when `path` is missing (for a root run: raised, as on the way to it).
  std::optional<Fd> StartIfThere(const std::string& path) {
    if (guarded_) return Start(path);
    int fd = Retrying([&] { return sys.open(path.c_str(), kStartFlags, 0); });
    if (fd < 0 && errno == ENOENT) return std::nullopt;
    if (fd < 0) RaiseErrno(errno, Site::kDirectoryComponent);
    return Fd(fd);
  }

  // The directory that `name` in `dir` stands for (`shown` is its host path, for a
  // report). Missing, or no directory: 76.
  Fd Enter(int dir, const std::string& name, const std::string& shown) {
    for (int attempt = 1;; ++attempt) {
      int fd = Retrying([&] { return sys.openat(dir, name.c_str(), kDirFlags, 0); });
      if (fd >= 0) return Admitted(Fd(fd), shown);
      if (errno != ELOOP && errno != ENOTDIR) RaiseErrno(errno, Site::kDirectoryComponent);
      struct stat st {};
      if (!StatAt(dir, name, st, Site::kDirectoryComponent)) RaiseDos(dos::kPathNotFound);
      if (S_ISLNK(st.st_mode)) {
        std::string leaf;
        std::optional<Fd> parent = Follow(dir, name, shown, leaf);
        if (parent) return Enter(parent->get(), leaf, shown);
      } else if (!S_ISDIR(st.st_mode)) {
        RaiseDos(dos::kPathNotFound);
      }
      // Swapped back and forth meanwhile: looked at again, a few times.
      if (attempt == kMaxAttempts) RaiseDos(dos::kPathNotFound);
    }
  }

  // Follows the link `name` in `dir` once: the directory holding what it names, and in
  // `leaf` that entry's name there ("." when it is the directory itself); nullopt when
  // the entry is no link any more.
  std::optional<Fd> Follow(int dir, const std::string& name, const std::string& shown,
                           std::string& leaf) {
    if (++links_ > kMaxLinks) RaiseErrno(ELOOP, Site::kDirectoryComponent);
    const std::optional<std::string> read = ReadTrustedLink(dir, name, shown);
    if (!read) return std::nullopt;
    const std::string& target = *read;
    if (target.empty()) RaiseDos(dos::kPathNotFound);
    const bool absolute = target[0] == '/';
    // An absolute target starts at the host's root, a relative one where the link is.
    Fd at = absolute ? Top("/") : Enter(dir, ".", shown);
    std::string where = absolute ? "/" : HostParent(shown);
    const std::vector<std::string_view> parts = SplitAt(target, IsSlash);
    leaf = ".";
    // A target ending in "/" names a directory: its last part is entered too.
    const bool names_directory = target.back() == '/';
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string part(parts[i]);
      if (i + 1 == parts.size() && !names_directory && part != "." && part != "..") {
        leaf = part;
        break;
      }
      if (part == ".") continue;
      where = HostJoin(where, part);
      at = Enter(at.get(), part, where);
    }
    return at;
  }

 private:
  // "/" or the current directory, where a root run's walk starts.
  Fd Top(const std::string& where) {
    if (!guarded_) return OpenStart(where);
    int fd = Retrying([&] { return sys.open(where.c_str(), kDirFlags, 0); });
    if (fd < 0) RaiseErrno(errno, Site::kDirectoryComponent);
    return Admitted(Fd(fd), where);
  }

  // A directory a root run enters, once the rule lets it.
  Fd Admitted(Fd dir, const std::string& shown) {
    if (guarded_) {
      const struct stat st = StatOf(dir.get());
      Heed(user_->LookAt(dir.get(), st), shown);
    }
    return dir;
  }

  // What the rule says of a directory or link on the way, done: refused (75), or the run
  // made the one user besides root who can change it.
  void Heed(const PlaceFacts& facts, const std::string& shown) {
    const Verdict verdict = user_->Judge(facts, nullptr);
    if (verdict.standing == Standing::kRefused) RefuseByRule(refused_, shown, facts.st, verdict);
    if (verdict.standing == Standing::kBecomes &&
        user_->BecomeBoardUser(verdict, shown, facts.st) == RunUser::Drop::kFailed) {
      Refuse(refused_, shown, facts.st.st_uid, kCannotBecomeOwner);
    }
  }

  // Why the link `st` in `dir` is not followed; nullptr when it is. A root run follows
  // root's links that only root can have put where they are (a link's owner says who made
  // it, not who moved it there), and on the way to a drive's directory the links of the
  // user it has become there.
  const char* Untrusted(int dir, const struct stat& st, const std::string& shown) {
    if (!guarded_) return TrustedOwner(st.st_uid, starting_) ? nullptr : kOtherUsersLink;
    if (st.st_uid == 0) return WhyNotFollowed(st, user_->LookAt(dir, StatOf(dir)));
    if (!on_start_) return kOtherUsersLink;
    PlaceFacts link;
    link.st = st;
    Heed(link, shown);
    const std::optional<ActingUser>& acting = user_->ActingAs();
    return acting && acting->uid == st.st_uid ? nullptr : kOtherUsersLink;
  }

  // What the link `name` in `dir` holds; nullopt when the entry is no link (any more).
  // A link that is not to be followed is refused.
  std::optional<std::string> ReadTrustedLink(int dir, const std::string& name,
                                             const std::string& shown) {
    int fd = Retrying([&] { return sys.openat(dir, name.c_str(), kLinkFlags, 0); });
    if (fd < 0) RaiseErrno(errno, Site::kDirectoryComponent);
    Fd link(fd);
    const struct stat st = StatOf(fd);
    if (!S_ISLNK(st.st_mode)) return std::nullopt;
    if (const char* why = Untrusted(dir, st, shown)) Refuse(refused_, shown, st.st_uid, why);
    return ReadLink(fd, st);
  }

  std::optional<Refusal>* refused_;
  RunUser* user_;
  bool guarded_;  // a root run's walk
  uid_t starting_;
  bool on_start_ = false;  // on the way to where the walk starts
  int links_ = 0;
};

// The host directory where a name starts (see StartOf).
std::string StartDirectory(const NameStart& start) {
  switch (start.at) {
    case StartsAt::kDriveRoot:
      return start.drive_directory;
    case StartsAt::kHostRoot:
      return "/";
    case StartsAt::kCurrentDirectory:
      break;
  }
  return ".";
}

// The walk's end on an existing last entry `entry` of `dir`, found as `st`: a link is
// followed to what it finally names, every link on the way checked.
void Found(WalkedName& walked, std::string path, Fd dir, const std::string& entry,
           const struct stat& st, Walker& walker) {
  walked.end = WalkEnd::kEntry;
  walked.path = std::move(path);
  walked.own = st;
  walked.st = st;
  walked.dir = std::move(dir);
  walked.entry = entry;
  walked.target = entry;
  for (int attempt = 1; S_ISLNK(walked.st.st_mode); ++attempt) {
    std::string leaf;
    std::optional<Fd> holder = walker.Follow(walked.TargetDir(), walked.target, walked.path, leaf);
    if (holder) {
      walked.target_dir = std::move(*holder);
      walked.target = leaf;
    } else if (attempt == kMaxAttempts) {
      RaiseDos(dos::kPathNotFound);  // swapped back and forth for ever
    }
    if (!StatAt(walked.TargetDir(), walked.target, walked.st, Site::kLastComponent)) {
      walked.end = WalkEnd::kDanglingLink;
      break;
    }
  }
}

// The walk's end on a name that is the directory `dir` itself.
void TheDirectory(WalkedName& walked, Fd dir) {
  walked.dir = std::move(dir);
  walked.entry = walked.target = ".";
  if (Retrying([&] { return sys.fstat(walked.dir.get(), &walked.st); }) != 0) {
    RaiseErrno(errno, Site::kDirectoryComponent);
  }
  walked.own = walked.st;
}

// How far a walk goes, and what for.
enum class WalkTo {
  kLastEntry,  // to the name's last entry, to open, create or delete it
  kDirectory,  // into the last component too, to use the directory it names
  kPathOnly,   // to the last entry, for its host path only: a name that is its start
               // directory is not opened
};

// The walk of a DOS name, by the rules of dos/resolution.h; the lengths of `path` before
// each directory tell where ".." on a drive goes back to.
// None when a directory on the way (with kDirectory, the last too) is missing, or is a
// file.
std::optional<WalkedName> Walk(std::string_view name, const EnvLookup& env, char current_drive,
                               WalkTo to, std::optional<Refusal>* refused, RunUser* user) {
  const bool whole = to == WalkTo::kDirectory;
  const bool fds = to != WalkTo::kPathOnly;
  const NameStart start = StartOf(name, env, current_drive);
  const std::string start_path = StartDirectory(start);
  WalkedName walked;
  walked.path = start_path;
  const std::vector<std::string_view> components = SplitAt(start.rest, IsSeparator);
  // A name only resolved (a host path's directories) is walked as any other: the rule
  // holds for what a run tells a scanner, too.
  Walker walker(refused, user);
  std::vector<Fd> dirs;
  if (fds) {
    std::optional<Fd> start_dir = walker.StartIfThere(start_path);
    if (!start_dir) return std::nullopt;  // a drive's directory that is missing
    dirs.push_back(std::move(*start_dir));
  }
  // Without descriptors, the start is opened once something in it is looked up.
  auto top = [&] {
    if (dirs.empty()) dirs.push_back(walker.Start(start_path));
    return dirs.back().get();
  };
  std::vector<std::size_t> before;
  std::string& path = walked.path;
  // The directories the run has reached, by where a walk starts and the components after
  // it as spelled: a walk goes on from the deepest one it shares with an earlier walk, so
  // that no directory on the way is looked up, passed or listed again in a run. Only the
  // last entry is looked up each time: the board may have made it meanwhile.
  std::map<std::string, ReachedDirectory>* reached = user != nullptr ? &user->Reached() : nullptr;
  std::string spelled = start_path;
  spelled += '\0';
  // The directory names are looked up in, when reached by a walk of the run's.
  ReachedDirectory* here = reached != nullptr ? &(*reached)[spelled] : nullptr;
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view c = components[i];
    const bool last = i + 1 == components.size() && !whole;
    const Step step = StepOf(c, start.on_drive, before.size());
    if (step == Step::kStay) continue;
    spelled += '\\';
    spelled += c;
    if (step != Step::kEnter) here = nullptr;
    switch (step) {
      case Step::kStay:
        continue;
      case Step::kBack:
        path.resize(before.back());
        before.pop_back();
        dirs.pop_back();
        continue;
      case Step::kParent:
        path = HostJoin(path, c);
        dirs.push_back(walker.Enter(top(), "..", path));
        continue;
      case Step::kEnter:
        break;
    }
    if (!last && reached != nullptr) {
      if (auto known = reached->find(spelled); known != reached->end()) {
        before.push_back(path.size());
        path = known->second.path;
        dirs.push_back(Duplicate(known->second.dir.get()));
        here = &known->second;
        continue;
      }
    }
    struct stat st {};
    // A last entry that is no directory is looked for afresh: the board may have made it
    // meanwhile.
    const Site site = last ? Site::kLastComponent : Site::kDirectoryComponent;
    auto entry = here == nullptr ? FindEntryAt(top(), c, st, site)
                 : last          ? FindLastEntryAt(top(), c, st, site, here->index)
                                 : FindOnTheWay(top(), c, st, site, here->index);
    if (!entry) {
      if (!last) return std::nullopt;
      walked.path = HostJoin(path, c);
      walked.dir = std::move(dirs.back());
      walked.entry = walked.target = std::string(c);
      return walked;  // missing: the name as spelled
    }
    if (last) {
      Found(walked, HostJoin(path, *entry), std::move(dirs.back()), *entry, st, walker);
      return walked;
    }
    // A file on the way is no directory there.
    if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return std::nullopt;
    before.push_back(path.size());
    path = HostJoin(path, *entry);
    dirs.push_back(walker.Enter(dirs.back().get(), *entry, path));
    if (reached != nullptr) {
      here =
          &reached
               ->insert_or_assign(spelled, ReachedDirectory{Duplicate(dirs.back().get()), path, {}})
               .first->second;
    }
  }
  // The name is a directory itself.
  walked.end = WalkEnd::kDirectory;
  if (!fds) return walked;
  top();
  TheDirectory(walked, std::move(dirs.back()));
  return walked;
}

}  // namespace

bool TrustedOwner(uid_t owner, uid_t starting) { return owner == 0 || owner == starting; }

WalkedName WalkName(std::string_view name, const EnvLookup& env, char current_drive,
                    std::optional<Refusal>* refused, RunUser* user) {
  std::optional<WalkedName> walked =
      Walk(name, env, current_drive, WalkTo::kLastEntry, refused, user);
  if (!walked) RaiseDos(dos::kPathNotFound);
  return std::move(*walked);
}

std::optional<Fd> WalkDirectory(std::string_view name, const EnvLookup& env, char current_drive,
                                std::optional<Refusal>* refused, RunUser* user) {
  std::optional<WalkedName> walked =
      Walk(name, env, current_drive, WalkTo::kDirectory, refused, user);
  if (!walked) return std::nullopt;
  return std::move(walked->dir);
}

std::optional<ResolvedName> ResolveIfOnTheWay(std::string_view name, const EnvLookup& env,
                                              char current_drive, RunUser* user) {
  std::optional<WalkedName> walked =
      Walk(name, env, current_drive, WalkTo::kPathOnly, nullptr, user);
  if (!walked) return std::nullopt;
  return ResolvedName{std::move(walked->path), walked->Exists()};
}

ResolvedName ResolveName(std::string_view name, const EnvLookup& env, char current_drive,
                         std::optional<Refusal>* refused, RunUser* user) {
  std::optional<WalkedName> walked =
      Walk(name, env, current_drive, WalkTo::kPathOnly, refused, user);
  if (!walked) RaiseDos(dos::kPathNotFound);
  return {std::move(walked->path), walked->Exists()};
}

}  // namespace truvo::platform
