/*
 * Plays a run's file operations without passing a written byte to real_: real_ checks the requests
 * and reads old content, while the effects are recorded in changes_ in the order they begin.
 * written_ maps the handles made here to their state; other handles go on to real_, except that
 * Write and Cut refuse them. names_ carries earlier deletes and renames into later checks, so that
 * these can take them into account. Another group of methods gathers the host facts a report
 * needs.
 */
#include "check/read_only_host.h"

#include <algorithm>

#include "platform/dos/run_error.h"
#include "platform/posix/directory_listing.h"
#include "platform/posix/walk.h"
#include "platform/sys/errors.h"
#include "platform/sys/host_names.h"
#include "platform/sys/path_facts.h"

namespace truvo::check {

using platform::RaiseDos;
namespace dos = platform::dos;

// Works on the text alone: leading "./" parts are stripped, so "././a" in /w gives /w/a. Without a
// working directory the path comes back as it was, still relative.
std::string AbsolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  const std::optional<std::string> cwd = platform::WorkingDirectory();
  if (!cwd) return path;
  std::string_view rest = path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest == "." || rest.empty()) return *cwd;
  return platform::HostJoin(*cwd, rest);
}

Expected<platform::ResolvedName> ReadOnlyHost::Resolve(
    std::string_view name, std::optional<platform::Refusal>* refused) const {
  return Attempt([&] {
    platform::ResolvedName resolved = real_.Resolve(name, refused);
    resolved.path = AbsolutePath(resolved.path);
    return resolved;
  });
}

std::vector<std::string> ReadOnlyHost::DirectoriesBelow(const std::string& root,
                                                        std::size_t limit) const {
  std::vector<std::string> found;
  auto entries = Attempt([&] { return platform::ListHostDirectory(root); });
  if (!entries) return found;
  // Sorted before the limit applies, so which directories are returned does not depend on the
  // order the host lists them in.
  std::sort(entries->begin(), entries->end());
  for (const std::string& entry : *entries) {
    if (entry == "." || entry == "..") continue;
    std::string below = platform::HostJoin(root, entry);
    if (platform::FactsOf(below).directory) found.push_back(std::move(below));
    if (found.size() >= limit) break;
  }
  return found;
}

// Resolves the name as if variable held value, taking other variables from DriveValue; a failed
// resolution counts as not existing.
bool ReadOnlyHost::ExistsWithDrive(std::string_view name, const std::string& variable,
                                   const std::string& value) const {
  const platform::EnvLookup moved = [&](std::string_view looked_up) {
    return looked_up == variable ? std::optional(value) : DriveValue(looked_up);
  };
  const auto found = Attempt([&] { return platform::ResolveName(name, moved); });
  return found && found->exists;
}

HostFacts ReadOnlyHost::StartFacts() const {
  HostFacts facts;
  facts.effective_user = platform::EffectiveUser();
  NoteUser(facts, facts.effective_user);
  return facts;
}

// The first look at a path is kept, so later notes agree with it; its owner is noted so that the
// report can name the user.
void ReadOnlyHost::NotePlace(HostFacts& facts, const std::string& path) const {
  if (facts.places.count(path) == 0) facts.places.emplace(path, platform::FactsOf(path));
  NoteUser(facts, facts.places.at(path).owner);
}

void ReadOnlyHost::NoteUser(HostFacts& facts, platform::UserId uid) const {
  if (facts.user_names.count(uid) == 0) facts.user_names.emplace(uid, platform::UserName(uid));
}

void ReadOnlyHost::NoteRefusal(HostFacts& facts, const platform::Refusal& refusal) const {
  NotePlace(facts, refusal.path);
  NoteUser(facts, refusal.owner);
  // Path and owner are noted even without a verdict; with one, so are the users it lists directly,
  // by ACL or through a group.
  if (!refusal.verdict) return;
  const platform::Verdict& verdict = *refusal.verdict;
  for (platform::UserId uid : verdict.changers.users) NoteUser(facts, uid);
  for (platform::UserId uid : verdict.changers.acl_users) NoteUser(facts, uid);
  for (const auto& [gid, members] : verdict.groups) {
    for (platform::UserId uid : members.users) NoteUser(facts, uid);
  }
}

// drives_ must be initialised first, as the environment is then moved into real_. The lookup
// points to drives_, which must stay at its address while real_ uses it.
ReadOnlyHost::ReadOnlyHost(std::vector<std::string> environment, platform::ActAs act_as)
    : drives_(environment), real_(std::move(environment), drives_.Lookup(), act_as) {}

namespace {

// Reading what was written but not kept: the check cannot follow the run there.
constexpr ErrorNumber kNotKept = ErrorNumber::kDeviceIoError;

}  // namespace

// Null means that the handle did not come from next_handle_, so those numbers must not coincide
// with handles from real_.
ReadOnlyHost::Written* ReadOnlyHost::FindWritten(Handle handle) {
  auto it = written_.find(handle);
  return it == written_.end() ? nullptr : &it->second;
}

// Runs after a write or cut, since it compares what is left of the old content: with original 100,
// a write at 100 leaves Kept() at 100, an append, while one at 90 lowers it to 90, a replacement.
// A created file stays a creation.
void ReadOnlyHost::Mark(const Written& file) {
  Change& change = changes_[file.change];
  if (change.kind != Change::Kind::kCreate) {
    change.kind =
        change.content.Kept() < file.original ? Change::Kind::kReplace : Change::Kind::kAppend;
  }
}

Handle ReadOnlyHost::Open(std::string_view name, Access access, IfMissing if_missing) {
  // Reading with kCreate may make a new file, so it has to be recorded like a write.
  const bool read_only = access == Access::kRead && if_missing != IfMissing::kCreate;
  // Only a file opened for reading and writing is read back, besides one opened to read.
  CheckingHost::OpenCheck check =
      real_.CheckOpen(name, access, if_missing, read_only || access == Access::kReadWrite, names_);
  if (read_only) return check.read;
  check.path = AbsolutePath(check.path);
  // change is the index of the entry pushed next, so it must be taken before push_back. Entries
  // must keep their places while handles refer to them.
  const Written file{.real = check.read,
                     .device = check.device,
                     .append = access == Access::kAppend,
                     .original = check.size,
                     .position = 0,
                     .change = changes_.size()};
  changes_.push_back({.kind = check.exists ? Change::Kind::kAppend : Change::Kind::kCreate,
                      .name = std::string(name),
                      .path = std::move(check.path),
                      .content = FileContent(check.size, kKeptBytes)});
  const Handle handle = next_handle_++;
  written_.emplace(handle, file);
  return handle;
}

void ReadOnlyHost::Close(Handle handle) {
  Written* file = FindWritten(handle);
  if (file == nullptr) return real_.Close(handle);
  // Copied first, because erase destroys the entry that file points to.
  const Handle real = file->real;
  written_.erase(handle);
  if (real != kNoHandle) real_.Close(real);
}

// Joins old and new content: with 8 old bytes kept and "xyz" written after them, reading 4 from
// offset 6 takes 2 from real_, then "xy".
std::size_t ReadOnlyHost::ReadWritten(Written& file, std::uint64_t offset, char* buffer,
                                      std::size_t size) {
  if (file.device) return 0;
  const FileContent& content = ContentOf(file);
  std::size_t got = 0;
  if (offset < content.Kept()) {
    // Old content is read back only where the file was opened for reading too.
    if (file.real == kNoHandle) return 0;
    got = real_.ReadAt(
        file.real, offset, buffer,
        static_cast<std::size_t>(std::min<std::uint64_t>(size, content.Kept() - offset)));
    if (offset + got < content.Kept()) return got;  // it ended early
  }
  const std::optional<std::size_t> more =
      content.ReadWritten(offset + got, buffer + got, size - got);
  // A read starting in the bytes held comes back short where they end; only one starting past
  // them, among counted bytes, raises.
  if (!more) Raise(kNotKept);
  return got + *more;
}

std::size_t ReadOnlyHost::ReadAt(Handle handle, std::uint64_t offset, char* buffer,
                                 std::size_t size) {
  Written* file = FindWritten(handle);
  if (file == nullptr) return real_.ReadAt(handle, offset, buffer, size);
  return ReadWritten(*file, offset, buffer, size);
}

std::size_t ReadOnlyHost::Write(Handle handle, const char* data, std::size_t size) {
  Written* file = FindWritten(handle);
  if (file == nullptr) RaiseDos(dos::kAccessDenied);  // open for reading only
  FileContent& content = ContentOf(*file);
  // Appends and device writes go to the end, whatever position Seek has set.
  const std::uint64_t at = file->append || file->device ? content.Size() : file->position;
  const Handle real = file->real;
  // Called only when the write starts before Kept(). Without a real handle the old bytes stand as
  // zeros, which keeps the offsets after them right.
  content.Write(at, std::string_view(data, size), [&](std::uint64_t from, std::size_t length) {
    std::string old(length, '\0');
    if (real != kNoHandle) old.resize(real_.ReadAt(real, from, old.data(), old.size()));
    return old;
  });
  file->position = at + size;
  if (!file->device) Mark(*file);
  return size;
}

void ReadOnlyHost::Cut(Handle handle) {
  Written* file = FindWritten(handle);
  if (file == nullptr) RaiseDos(dos::kAccessDenied);
  if (file->device) return;
  // Cuts at the current position, so a caller has to seek to the wanted length first.
  ContentOf(*file).Cut(file->position);
  Mark(*file);
}

void ReadOnlyHost::Seek(Handle handle, std::uint64_t offset) {
  Written* file = FindWritten(handle);
  if (file == nullptr) return real_.Seek(handle, offset);
  file->position = offset;
}

std::uint64_t ReadOnlyHost::Size(Handle handle) {
  Written* file = FindWritten(handle);
  if (file == nullptr) return real_.Size(handle);
  return ContentOf(*file).Size();
}

bool ReadOnlyHost::IsCharDevice(Handle handle) {
  Written* file = FindWritten(handle);
  return file == nullptr ? real_.IsCharDevice(handle) : file->device;
}

bool ReadOnlyHost::Delete(std::string_view name, Handle only_if_open_as) {
  std::string path = real_.CheckDelete(name, only_if_open_as, names_);
  if (path.empty()) return false;
  // The path no longer stands for a file renamed to it. It is moved from only in the last step,
  // after the erase and the recorded copy.
  names_.renamed.erase(path);
  changes_.push_back({.kind = Change::Kind::kDelete, .name = std::string(name), .path = path});
  names_.deleted.insert(std::move(path));
  return true;
}

std::optional<platform::LockHolder> ReadOnlyHost::LockBoard(std::string_view name) {
  lock_ = real_.CheckLock(name);
  // A lock file already there means no change; a missing one is recorded as a new, empty file.
  if (!lock_->exists) {
    changes_.push_back({.kind = Change::Kind::kCreate,
                        .name = std::string(name),
                        .path = lock_->path,
                        .content = FileContent(0, kKeptBytes)});
  }
  return std::nullopt;
}

platform::Renamed ReadOnlyHost::Rename(std::string_view name, std::string_view new_name,
                                       Handle only_if_open_as) {
  const CheckingHost::RenamePaths paths =
      real_.CheckRename(name, new_name, only_if_open_as, names_);
  if (paths.renamed != platform::Renamed::kRenamed) return paths.renamed;
  changes_.push_back({.kind = Change::Kind::kRename,
                      .name = std::string(name),
                      .path = paths.from,
                      .new_name = std::string(new_name),
                      .new_path = paths.to});
  // Later checks get the old path as gone and the new one as present, with the name it came from.
  // Inserting before erasing keeps the path present should both be the same.
  names_.deleted.insert(paths.from);
  names_.deleted.erase(paths.to);
  names_.renamed[paths.to] = std::string(name);
  return platform::Renamed::kRenamed;
}

}  // namespace truvo::check
