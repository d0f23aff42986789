// A JAM base's Windows path, for a scanner that runs on Windows itself (TRUVO_PATHS=host).
#include "board/board_files.h"
#include "platform/dos/dos_codes.h"
#include "platform/dos/names.h"
#include "platform/dos/resolution.h"
#include "platform/dos/run_error.h"
#include "platform/win/win_host.h"
#include "platform/win/win_text.h"

namespace truvo::platform {
namespace {

// A blank or a control byte: a scanner reading a list of paths cannot take it back as
// part of one path.
bool Unreadable(unsigned char c) { return c <= ' ' || c == 0x7F; }

}  // namespace

// As on the other hosts: the drive through DOSDRIVE_X, each directory that exists named as
// it is on disk and the rest as spelled, then the base name as its header file spells it.
// Raises 68 for an unmapped drive, 76 for a name that leaves its drive, 64 for a name with
// no base name or a path that cannot be written as board bytes on one line.
std::string WinHost::HostPath(std::string_view name) {
  const std::size_t drive_length = DriveOf(name) != 0 ? 2 : 0;
  const std::size_t separator = LastSeparator(name);
  const std::size_t directory_length =
      separator == name.npos || separator < drive_length ? drive_length : separator + 1;
  const std::string_view base = name.substr(directory_length);
  if (base.empty() || base == "." || base == "..") Raise(ErrorNumber::kBadFileName);
  const std::string_view directory = name.substr(0, directory_length);
  const std::string_view start = directory.substr(0, drive_length);
  const std::string_view rest = directory.substr(drive_length);
  const bool rooted = !rest.empty() && IsSeparator(rest[0]);
  const bool on_drive = OnDrive(name, names_.CurrentDrive());
  // "." and ".." taken out first, as a walk takes them on a drive (never above its start),
  // so that what follows a missing directory is right too.
  std::vector<std::string_view> kept;
  for (std::string_view part : SplitAt(rest, IsSeparator)) {
    const Step step = StepOf(part, on_drive, kept.size());
    if (step == Step::kStay) continue;
    if (step == Step::kBack) {
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  // The first `count` directories as a DOS name to walk; a relative one starts at ".", so
  // that a first component such as "C:" stays one.
  auto first = [&](std::size_t count) {
    std::string walk(start.empty() && !rooted ? "." : start);
    if (rooted || start.empty()) walk += '\\';
    for (std::size_t i = 0; i < count; ++i) walk += std::string(kept[i]) + "\\";
    return walk;
  };
  // The longest beginning that exists, named as on disk; the rest as spelled.
  std::size_t found = 0;
  WinWalked at = names_.Walk(first(0), true, false);
  while (found < kept.size()) {
    std::optional<WinWalked> deeper = names_.WalkIfThere(first(found + 1), true, false);
    if (!deeper || !deeper->Exists()) break;
    at = std::move(*deeper);
    ++found;
  }
  std::wstring path = ShownPath(at.path);
  for (std::size_t i = found; i < kept.size(); ++i) path += L"\\" + WideName(kept[i]);
  std::string on_disk(base);
  if (found == kept.size()) {
    auto listed = base_directories_.find(at.path);
    if (listed == base_directories_.end()) {
      listed = base_directories_.emplace(at.path, ListDirectory(at.path)).first;
    }
    const std::string header = std::string(base) + std::string(board::kJamHeaderExtension);
    if (std::optional<ListedEntry> entry = EntryNamed(listed->second, header)) {
      on_disk = BoardBytes(entry->name).value_or(header);
      on_disk.resize(base.size());
    }
  }
  if (path.empty() || path.back() != L'\\') path += L'\\';
  const std::optional<std::string> bytes = BoardBytes(path + WideName(on_disk));
  if (!bytes) Raise(ErrorNumber::kBadFileName);
  for (unsigned char c : *bytes) {
    if (Unreadable(c)) Raise(ErrorNumber::kBadFileName);
  }
  return *bytes;
}

}  // namespace truvo::platform
