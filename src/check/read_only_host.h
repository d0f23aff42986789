#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/checking_host.h"
#include "check/drive_lookups.h"
#include "check/file_content.h"
#include "check/host_facts.h"

namespace truvo::check {

// `path` as an absolute host path: one relative to the working directory is put under it.
std::string AbsolutePath(const std::string& path);

}  // namespace truvo::check

#include "platform/dos/expected.h"
#include "platform/host.h"

namespace truvo::check {

using platform::Access;
using platform::Handle;
using platform::IfMissing;
using platform::kNoHandle;

// The host a check runs on: the board is read as a run reads it, and every change a run
// would make is checked (it would be allowed) and recorded instead of made. Nothing is
// created, emptied, written, deleted, locked or logged. A file written under it reads
// back as it would then hold. What is written to a file is kept up to kKeptBytes and
// beyond that only counted, so that a check of a huge toss log stays small; a run never
// reads back what it appended, and a read of what was only counted fails (57).
class ReadOnlyHost : public platform::Host {
 public:
  static constexpr std::size_t kKeptBytes = 64 * 1024;
  static constexpr std::size_t kKeptRows = 1000;
  // A change the run would have made, in the order it was made.
  struct Change {
    enum class Kind { kCreate, kReplace, kAppend, kDelete, kRename };
    Kind kind;
    std::string name;       // as the run spelled it
    std::string path;       // the host path
    FileContent content{};  // what a file written would hold
    // A rename: the name it would be given, and its host path.
    std::string new_name{};
    std::string new_path{};
  };

  explicit ReadOnlyHost(std::vector<std::string> environment,
                        platform::ActAs act_as = platform::ActAs::kStartingUser);

  Handle Open(std::string_view name, Access access, IfMissing if_missing) override;
  void Close(Handle handle) override;
  std::size_t ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) override;
  std::size_t Write(Handle handle, const char* data, std::size_t size) override;
  void Cut(Handle handle) override;
  void Seek(Handle handle, std::uint64_t offset) override;
  std::uint64_t Size(Handle handle) override;
  bool IsCharDevice(Handle handle) override;
  bool Delete(std::string_view name, Handle only_if_open_as) override;
  platform::Renamed Rename(std::string_view name, std::string_view new_name,
                           Handle only_if_open_as) override;
  // A file is read as a run reads it: once its writers are done, when they are.
  bool WaitForWriters(Handle handle) override {
    return FindWritten(handle) != nullptr || real_.WaitForWriters(handle);
  }
  void Sync(Handle) override {}
  // A check never waits for the lock: its report says what a run would do. A missing
  // lock file is a file the run creates, empty.
  std::optional<platform::LockHolder> LockBoard(std::string_view name) override;
  void ChangeDrive(std::string_view directory) override { real_.ChangeDrive(directory); }
  std::string HostPath(std::string_view name) override { return real_.HostPath(name); }
  void SystemLog(platform::LogPriority priority, std::string_view line) override {
    log_.push_back({priority, std::string(line)});
  }
  const std::vector<std::string>& Environment() override { return real_.Environment(); }
  platform::Date Today() override { return real_.Today(); }
  platform::Terminal* Console() override { return &screen_; }

  // Notes in `facts` what the host says of a place and of its owner, of a user, or of
  // a refused place and everyone its refusal names: what a report tells is looked up
  // here, before its words are made.
  // The directories right below the host directory `root`, in byte order, at most
  // `limit` of them; none when it cannot be listed.
  std::vector<std::string> DirectoriesBelow(const std::string& root, std::size_t limit) const;
  // Whether `name` names something that exists with the drive variable `variable` set to
  // `value`, the other drives as the run had them; false when it cannot be resolved.
  bool ExistsWithDrive(std::string_view name, const std::string& variable,
                       const std::string& value) const;
  HostFacts StartFacts() const;  // the user the check runs as
  void NotePlace(HostFacts& facts, const std::string& path) const;
  void NoteUser(HostFacts& facts, platform::UserId uid) const;
  void NoteRefusal(HostFacts& facts, const platform::Refusal& refusal) const;

  // As the run resolves `name`, the host path made absolute for a report; or why the run
  // could not.
  Expected<platform::ResolvedName> Resolve(
      std::string_view name, std::optional<platform::Refusal>* refused = nullptr) const;
  // The host path the run gives the JAM base `name`, or why it could not.
  Expected<std::string> TryHostPath(std::string_view name) {
    return Attempt([&] { return real_.HostPath(name); });
  }
  const std::vector<Change>& Changes() const { return changes_; }
  // The board's lock file, and its holder when another program held the lock when the run
  // would have taken it; none before the run came to it.
  const std::optional<CheckingHost::LockCheck>& Lock() const { return lock_; }
  const std::optional<platform::Refusal>& LastRefusal() const { return real_.LastRefusal(); }
  // Whom the run acts as.
  const platform::RunUser& User() const { return real_.User(); }
  // The value of a drive variable, as the run's walks read it (none: not set).
  const std::optional<std::string>& DriveValue(std::string_view variable) const {
    return drives_.Value(variable);
  }
  // Every drive variable looked up so far, by the run's walks or the report's.
  std::vector<std::string> DriveVariables() const { return drives_.Variables(); }
  const std::vector<platform::SystemLogLine>& SystemLogLines() const { return log_; }
  // The rows the console would show, the last one possibly unfinished: the first
  // kKeptRows, and how many more there were.
  const std::vector<std::string>& ScreenRows() const { return screen_.rows; }
  std::uint64_t ScreenRowsDropped() const { return screen_.dropped; }

 private:
  // A file open for writing: the old content (through `real`, read-only) up to `kept`,
  // then what was written.
  struct Written {
    Handle real;  // kNoHandle when the file is new or is only written
    bool device;
    bool append;
    std::uint64_t original;  // the old content's length
    std::uint64_t position;
    std::size_t change;  // its entry in changes_, which holds the content
  };
  struct Screen : platform::Terminal {
    std::vector<std::string> rows{std::string()};
    std::uint64_t dropped = 0;
    int Width() override { return 80; }
    int StartColumn() override { return 1; }
    void Show(std::string_view bytes) override {
      if (dropped == 0) rows.back() += bytes;
    }
    void NewLine() override {
      if (rows.size() < kKeptRows) {
        rows.emplace_back();
      } else {
        ++dropped;
      }
    }
    void Clear() override {
      rows.assign(1, std::string());
      dropped = 0;
    }
  };

  Written* FindWritten(Handle handle);
  std::size_t ReadWritten(Written& file, std::uint64_t offset, char* buffer, std::size_t size);
  FileContent& ContentOf(const Written& file) { return changes_[file.change].content; }
  // Sets what the change of `file` amounts to, after its content changed.
  void Mark(const Written& file);

  DriveLookups drives_;  // before real_, whose walks look up in it
  CheckingHost real_;
  Screen screen_;
  std::unordered_map<Handle, Written> written_;
  Handle next_handle_ = 1 << 24;  // beyond any descriptor
  std::vector<Change> changes_;
  DryRunNames names_;
  std::vector<platform::SystemLogLine> log_;
  std::optional<CheckingHost::LockCheck> lock_;
};

}  // namespace truvo::check
