#include "platform/posix/host_path.h"

#include <vector>

#include "platform/dos/names.h"
#include "platform/dos/resolution.h"
#include "platform/dos/run_error.h"
#include "platform/posix/walk.h"
#include "platform/sys/errors.h"
#include "platform/sys/host_names.h"

namespace truvo::platform {
namespace {

// A blank or a control byte: a scanner reading a list of paths cannot take it back as
// part of one path (CrashMail II cuts a line at its first blank).
bool Unreadable(unsigned char c) { return c <= ' ' || c == 0x7F; }

// An absolute host path with runs of "/" made one, "." components dropped and no "/" at
// the end, so that it compares equal to the path a sysop writes in a scanner's areas.
std::string Tidy(std::string_view path) {
  std::string tidy;
  for (std::string_view part : SplitAt(path, IsSlash)) {
    if (part == ".") continue;
    tidy += '/';
    tidy += part;
  }
  return tidy.empty() ? "/" : tidy;
}

// The host directory that the directory part of a DOS name stands for. Directories that
// exist are named as on disk; from the first missing one on, the rest is as spelled.
using HostDirectory = JamHeaders::FoundDirectory;

HostDirectory FindHostDirectory(std::string_view directory, const EnvLookup& env,
                                char current_drive, RunUser* user) {
  const std::string_view start = directory.substr(0, DriveOf(directory) != 0 ? 2 : 0);
  const std::string_view rest = directory.substr(start.size());
  const bool rooted = !rest.empty() && IsSeparator(rest[0]);
  const bool on_drive = OnDrive(directory, current_drive);
  // "." and ".." taken out first, as a name's resolution takes them, so that what follows
  // a missing directory is right too.
  std::vector<std::string_view> kept;
  for (std::string_view part : SplitAt(rest, IsSeparator)) {
    switch (StepOf(part, on_drive, kept.size())) {
      case Step::kStay:
        continue;
      case Step::kBack:
        kept.pop_back();
        continue;
      case Step::kParent:
      case Step::kEnter:
        kept.push_back(part);
    }
  }
  auto first = [&](std::size_t count) {
    // A relative name starts at ".", so that a first component such as "C:" stays one.
    std::string name(start.empty() && !rooted ? "." : start);
    if (rooted || start.empty()) name += '\\';
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) name += '\\';
      name += kept[i];
    }
    return name;
  };
  std::string whole = first(kept.size());
  if (std::optional<ResolvedName> found = ResolveIfOnTheWay(whole, env, current_drive, user)) {
    if (!found->exists) whole.clear();
    return {std::move(found->path), std::move(whole)};
  }
  // A directory on the way is missing: found by resolving longer and longer beginnings.
  for (std::size_t count = 1; count <= kept.size(); ++count) {
    ResolvedName found = ResolveName(first(count), env, current_drive, nullptr, user);
    if (found.exists && count < kept.size()) continue;
    std::string path = std::move(found.path);
    for (std::size_t i = count; i < kept.size(); ++i) path = HostJoin(path, kept[i]);
    return {std::move(path), ""};
  }
  RaiseDos(dos::kPathNotFound);
}

}  // namespace

std::string HostPathOf(std::string_view name, const EnvLookup& env, char current_drive,
                       const std::function<std::string()>& current_directory, JamHeaders& headers,
                       RunUser* user) {
  const std::size_t directory_length = DirectoryPartLength(name);
  const std::string_view base = name.substr(directory_length);
  if (base.empty() || base == "." || base == "..") Raise(ErrorNumber::kBadFileName);
  const std::string_view dos_directory = name.substr(0, directory_length);
  const std::string known = std::string(1, current_drive) + std::string(dos_directory);
  auto found = headers.Found().find(known);
  if (found == headers.Found().end()) {
    found = headers.Found()
                .emplace(known, FindHostDirectory(dos_directory, env, current_drive, user))
                .first;
  }
  HostDirectory directory = found->second;
  if (directory.path.empty() || directory.path[0] != '/') {
    directory.path = HostJoin(current_directory(), directory.path);
  }
  const std::string host_directory = Tidy(directory.path);
  const std::string on_disk = directory.existing.empty()
                                  ? std::string(base)
                                  : headers.BaseNameOnDisk(directory.existing, host_directory, base,
                                                           env, current_drive, user);
  std::string path = HostJoin(host_directory, on_disk);
  for (unsigned char c : path) {
    if (Unreadable(c)) Raise(ErrorNumber::kBadFileName);
  }
  return path;
}

}  // namespace truvo::platform
