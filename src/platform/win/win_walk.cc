/*
 * Turns DOS names into "\\?\" Windows paths by listing each directory on the way and choosing the
 * entry that the name spells. WalkIfThere asks StartOf where the name begins, takes that directory
 * from the environment or the process, then steps through the components. ListDirectory and
 * EntryNamed find each entry, and Hold keeps the directories open when asked. Walk is the same
 * with a missing directory raised as an error. The result depends on the walker's copy of the
 * environment, its current drive and the process's current directory.
 */
#include "platform/win/win_walk.h"

#include "platform/dos/dos_codes.h"
#include "platform/dos/names.h"
#include "platform/dos/resolution.h"
#include "platform/dos/run_error.h"
#include "platform/win/win_errors.h"
#include "platform/win/win_text.h"

namespace truvo::platform {
namespace {

constexpr const char* kReparsePoint = "a reparse point below a drive's directory";
constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedUnc = L"\\\\?\\UNC\\";

bool IsReparse(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

std::wstring Join(std::wstring_view dir, std::wstring_view leaf) {
  std::wstring path(dir);
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += leaf;
  return path;
}

// The directory a path is in, never above its volume's root ("\\?\C:\").
std::wstring Parent(const std::wstring& path) {
  // In "\\?\C:\a\b" the root backslash is at index 6 and the last one at 8, so the result is
  // "\\?\C:\a". For "\\?\C:\a" both are at 6, and the root keeps its backslash: "\\?\C:\".
  const std::size_t cut = path.find_last_of(L'\\');
  const std::size_t root = path.find(L'\\', kExtended.size());
  if (cut == std::wstring::npos || root == std::wstring::npos || cut <= root) {
    return root == std::wstring::npos ? path : path.substr(0, root + 1);
  }
  return path.substr(0, cut);
}

// `path` made absolute (as Windows completes it) in the "\\?\" form, which Windows takes
// as it is: no device names (NUL, CON), no length limit, no blanks or dots trimmed.
std::wstring Extended(const std::wstring& path) {
  if (path.starts_with(kExtended)) return path;
  // Asked with no buffer, the call returns the size with the terminating NUL; the second call
  // returns the length without it, which is why the string is resized afterwards.
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  size = size == 0 ? 0 : GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (size == 0) RaiseLastError();
  full.resize(size);
  // A share's two leading backslashes give way to the prefix: "\\server\share\x" becomes
  // "\\?\UNC\server\share\x".
  if (full.starts_with(L"\\\\")) return std::wstring(kExtendedUnc) + full.substr(2);
  return std::wstring(kExtended) + full;
}

std::wstring CurrentDirectory() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  size = size == 0 ? 0 : GetCurrentDirectoryW(size, dir.data());
  if (size == 0) RaiseLastError();
  dir.resize(size);
  return Extended(dir);
}

// A directory of the walk, held open without delete sharing. `below`: under the start,
// where a reparse point is refused. None when it is missing or no directory.
std::optional<WinHandle> Hold(const std::wstring& path, bool below) {
  // CreateFileW opens a directory only with the backup flag. Below the start, the reparse flag
  // opens a link itself instead of its target, so that the attributes read afterwards are the
  // link's own and it can be refused.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (below ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Leaving out FILE_SHARE_DELETE is what pins the directory: while this handle is open, others
  // cannot rename or delete it.
  WinHandle dir(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, flags, nullptr));
  if (!dir.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    RaiseWin32(error);
  }
  const FileId id = IdOf(dir.get());
  // The walk has already checked the listed attributes, but the directory may have been swapped
  // between the listing and this open. Now that the handle is held, the answer stays true.
  if (below && IsReparse(id.attributes)) RaiseBecause(ErrorNumber::kAccessError, kReparsePoint);
  if (!IsDirectory(id.attributes)) return std::nullopt;
  return dir;
}

struct Start {
  std::wstring path;
  bool on_drive;
};

}  // namespace

std::vector<ListedEntry> ListDirectory(const std::wstring& dir) {
  std::vector<ListedEntry> entries;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(Join(dir, L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // The root of a volume has no "." or "..": empty, it lists nothing at all.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
    RaiseLastError();
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back({found.cFileName, found.dwFileAttributes});
  } while (FindNextFileW(search, &found));
  // Read before FindClose, which may overwrite the thread's last error. The loop ends on a failure
  // as well as at the end of the listing, and only this code tells them apart.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) RaiseWin32(error);
  return entries;
}

std::optional<ListedEntry> EntryNamed(const std::vector<ListedEntry>& listing,
                                      std::string_view component) {
  // A name without bytes stays empty, which spells no component.
  std::vector<std::string> bytes;
  // This vector runs parallel to the listing, so an entry without board bytes must keep its place
  // as an empty string; skipping it would shift the index worked out below.
  bytes.reserve(listing.size());
  for (const ListedEntry& entry : listing) bytes.push_back(BoardBytes(entry.name).value_or(""));
  const std::string* chosen = CaseVariant(component, bytes);
  if (chosen == nullptr) return std::nullopt;
  // The chosen string lies inside the vector, so its distance from the first element is the
  // entry's index in the listing.
  return listing[static_cast<std::size_t>(chosen - bytes.data())];
}

std::wstring ShownPath(std::wstring_view path) {
  if (path.starts_with(kExtendedUnc))
    return L"\\\\" + std::wstring(path.substr(kExtendedUnc.size()));
  if (path.starts_with(kExtended)) return std::wstring(path.substr(kExtended.size()));
  return std::wstring(path);
}

std::optional<std::wstring> WinWalker::Variable(std::string_view name) const {
  // Windows' variable names are the same in any letter case.
  for (const std::wstring& entry : environment_) {
    // Searching from index 1 allows for the entries Windows keeps for each drive's current
    // directory, such as "=C:=C:\work", whose names begin with an equals sign.
    const std::size_t equals = entry.find(L'=', 1);
    if (equals == std::wstring::npos) continue;
    const std::optional<std::string> bytes = BoardBytes(entry.substr(0, equals));
    if (bytes && EqualIgnoringAsciiCase(*bytes, name)) return entry.substr(equals + 1);
  }
  return std::nullopt;
}

std::wstring WinWalker::DriveDirectory(char letter) const {
  const std::optional<std::wstring> directory = Variable(DriveVariable(letter));
  // A variable that is set but empty counts as no drive; otherwise the empty text would go on to
  // Extended as a path.
  if (!directory || directory->empty()) RaiseDos(dos::kInvalidDrive);
  return Extended(*directory);
}

// Keeps the path, the lengths in `before` and the handles in `held` in step: entering a directory
// extends all three, and going back shortens all three. An early return or an error drops the
// local handles; a finished walk moves them into its result.
std::optional<WinWalked> WinWalker::WalkIfThere(std::string_view name, bool whole, bool hold) {
  // Where the name starts, by the DOS rules; the drive's directory as Windows names it.
  const NameStart begins = StartOf(
      name,
      [this](std::string_view variable) {
        // StartOf works on board bytes, so a character without one reaches it as "?". The path
        // itself is not built from this text: DriveDirectory reads the wide value again.
        const std::optional<std::wstring> value = Variable(variable);
        return value ? std::optional<std::string>(BoardBytesShown(*value)) : std::nullopt;
      },
      current_drive_);
  Start start{L"", begins.on_drive};
  switch (begins.at) {
    case StartsAt::kDriveRoot:
      start.path = DriveDirectory(StartDrive(name, current_drive_));
      break;
    case StartsAt::kHostRoot:
      start.path = Extended(L"\\");  // the root of the current directory's volume
      break;
    case StartsAt::kCurrentDirectory:
      start.path = CurrentDirectory();
      break;
  }
  name = begins.rest;
  WinWalked walked;
  walked.path = start.path;
  std::vector<std::size_t> before;  // the path's length before each directory entered
  std::vector<WinHandle> held;
  if (hold) {
    // The start is opened with `below` false, so a drive directory that is itself a link is
    // followed, not refused.
    std::optional<WinHandle> top = Hold(start.path, false);
    if (!top) return std::nullopt;
    held.push_back(std::move(*top));
  }
  const std::vector<std::string_view> components = SplitAt(name, IsSeparator);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string_view c = components[i];
    // With `whole` no component counts as last, so the final one too must exist and be a
    // directory.
    const bool last = i + 1 == components.size() && !whole;
    const Step step = StepOf(c, start.on_drive, before.size());
    if (step == Step::kStay) continue;
    if (step == Step::kBack || (step == Step::kParent && !before.empty())) {
      // Entering "jam" from "\\?\C:\pb" records length 9; stepping back cuts the path to 9
      // characters again. Cutting at a recorded length also restores a root that ends in a
      // backslash.
      walked.path.resize(before.back());
      before.pop_back();
      if (hold) held.pop_back();
      continue;
    }
    if (step == Step::kParent) {
      // Nothing has been entered yet, so there is no length to return to and the path climbs above
      // its start, stopping at the volume's root.
      walked.path = Parent(walked.path);
      continue;
    }
    std::vector<ListedEntry> listing = ListDirectory(walked.path);
    const std::optional<ListedEntry> entry = EntryNamed(listing, c);
    if (!entry) {
      // Only the last component may be missing, so that a caller can learn where a new file would
      // go.
      if (!last) return std::nullopt;
      walked.dir = walked.path;
      walked.path = Join(walked.path, WideName(c));
      walked.held = std::move(held);
      return walked;  // missing: the name as spelled
    }
    // Tested before the last component is returned, so a link at the very end of a name is refused
    // as well.
    if (IsReparse(entry->attributes)) RaiseBecause(ErrorNumber::kAccessError, kReparsePoint);
    if (last) {
      walked.end = WinWalked::End::kEntry;
      walked.dir = walked.path;
      // The path takes the entry's spelling on disk, which may differ in case from the component
      // asked for.
      walked.path = Join(walked.path, entry->name);
      walked.attributes = entry->attributes;
      walked.held = std::move(held);
      return walked;
    }
    if (!IsDirectory(entry->attributes)) return std::nullopt;
    before.push_back(walked.path.size());
    walked.path = Join(walked.path, entry->name);
    if (hold) {
      std::optional<WinHandle> dir = Hold(walked.path, true);
      // The directory was listed a moment ago but can be gone by now; that counts as a missing
      // directory.
      if (!dir) return std::nullopt;
      held.push_back(std::move(*dir));
    }
  }
  // The name is a directory itself.
  walked.end = WinWalked::End::kDirectory;
  // Reached when no component is left to enter: an empty rest, a name ending in a step back, or a
  // walk with `whole`. Here `dir` is the directory itself, not its parent.
  walked.dir = walked.path;
  walked.attributes = FILE_ATTRIBUTE_DIRECTORY;
  walked.held = std::move(held);
  return walked;
}

WinWalked WinWalker::Walk(std::string_view name, bool whole, bool hold) {
  std::optional<WinWalked> walked = WalkIfThere(name, whole, hold);
  if (!walked) RaiseDos(dos::kPathNotFound);
  return std::move(*walked);
}

}  // namespace truvo::platform
