#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/directory_listing.h"
#include "platform/sys/errors.h"
#include "platform/sys/fd.h"

// The single steps of a walk (platform/posix/walk.h): a directory opened, an entry looked
// up, a link read. Each raises its failure; none follows a link.
namespace truvo::platform {

// Never a link: a link met here fails with ELOOP (or ENOTDIR) instead of being followed.
inline constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// The sysop's own starting points, followed as they are.
inline constexpr int kStartFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// `path` opened as a directory where a walk starts, links followed.
Fd OpenStart(const std::string& path);

// Whether `name` in `dir` is there; `st` gets its status, not followed.
bool StatAt(int dir, const std::string& name, struct stat& st, Site site);

// The entry of `dir` that `component` names: the exact one, otherwise the first (in byte
// order) that equals it without regard to ASCII case; nullopt when a complete listing
// shows there is none. An entry listed is there: one that cannot be looked at is looked
// up again, then its failure raised, never taken for a missing one.
std::optional<std::string> FindEntryAt(int dir, std::string_view component, struct stat& st,
                                       Site site);

// FindEntryAt for a directory on the way, with the index of `dir` kept in `index` (none:
// not listed yet): a directory is listed once for all the names looked up in it, and
// again only for a name it did not hold then. A file whose name equals the one looked
// for but for case, and that comes first in byte order, is passed over for the directory
// it spells.
std::optional<std::string> FindOnTheWay(int dir, std::string_view component, struct stat& st,
                                        Site site, std::optional<DirectoryIndex>& index);

// FindEntryAt for a name's last entry in a directory whose index was kept: a directory
// the index holds is taken from it; anything else (a file the board may have made
// meanwhile) is looked for in a fresh listing.
std::optional<std::string> FindLastEntryAt(int dir, std::string_view component, struct stat& st,
                                           Site site, const std::optional<DirectoryIndex>& index);

// A second descriptor for the same open directory.
Fd Duplicate(int fd);

struct stat StatOf(int fd);

// What the link open as `fd` (with status `st`) holds, read from the link itself (held
// open, so that the owner checked is the owner of what is read).
std::string ReadLink(int fd, const struct stat& st);

}  // namespace truvo::platform
