#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_handle.h"

namespace truvo::platform {

// An entry of a directory as a listing gives it.
struct ListedEntry {
  std::wstring name;
  DWORD attributes;
};

// Every entry of the directory `dir` ("\\?\" form), "." and ".." left out; raises a failure
// to list it (a missing directory too: the caller knows it was there).
std::vector<ListedEntry> ListDirectory(const std::wstring& dir);

// The listed entry that the component `component` (board bytes) names: the one spelled
// exactly, else the first in byte order of those that differ from it only in ASCII case,
// as on the board's other hosts; none when no entry spells it. Entries whose names have
// no bytes under the name rule (win_text.h) spell no board name.
std::optional<ListedEntry> EntryNamed(const std::vector<ListedEntry>& listing,
                                      std::string_view component);

// A path as a sysop writes it: without the "\\?\" that the host puts in front.
std::wstring ShownPath(std::wstring_view path);

// A DOS name walked to a Windows path, one component at a time, each chosen by listing
// its directory. The drive's directory (DOSDRIVE_X, or the current one) is the sysop's and
// is used as it is; below it every reparse point (a symbolic link, a junction, a mount
// point, which a board's user may plant without privilege) is refused (75). Each
// directory on the way stays open without delete sharing until the walk is dropped, so
// that none can be renamed away or swapped for a reparse point meanwhile.
struct WinWalked {
  enum class End { kEntry, kDirectory, kMissing };
  End end = End::kMissing;
  std::wstring path;     // "\\?\" form; the entry as on disk, as spelled when kMissing
  std::wstring dir;      // the directory holding it ("\\?\" form)
  DWORD attributes = 0;  // the entry's, as listed (kEntry, kDirectory)
  std::vector<WinHandle> held;

  bool Exists() const { return end != End::kMissing; }
};

// The walks of one host: the drive variables of its environment and its current drive.
class WinWalker {
 public:
  // `environment`: the process's entries ("NAME=value"); the walker keeps a copy.
  explicit WinWalker(std::vector<std::wstring> environment)
      : environment_(std::move(environment)) {}

  void ChangeDrive(char drive) { current_drive_ = drive; }
  char CurrentDrive() const { return current_drive_; }

  // Raises 68 for a drive without its variable, 76 when a directory on the way (or, with
  // `whole`, the last) is missing or is a file, 75 for a reparse point. `whole`: the last
  // component is a directory to enter too. `hold`: keep the directories open (a walk
  // only to name a path needs not).
  WinWalked Walk(std::string_view name, bool whole = false, bool hold = true);
  // Walk, none (not 76) when a directory on the way is missing or is a file.
  std::optional<WinWalked> WalkIfThere(std::string_view name, bool whole, bool hold);

  // The host directory that drive `letter` stands for ("\\?\" form); raises 68.
  std::wstring DriveDirectory(char letter) const;

 private:
  // The value of a variable of the environment, its name in any letter case.
  std::optional<std::wstring> Variable(std::string_view name) const;

  std::vector<std::wstring> environment_;
  char current_drive_ = 0;
};

}  // namespace truvo::platform
