#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace truvo::platform {

// Looks an environment variable up (for the drive variables DOSDRIVE_A..DOSDRIVE_Z).
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The first entry "NAME=value" of a list of environment entries.
std::optional<std::string> LookupEntry(const std::vector<std::string>& entries,
                                       std::string_view name);

// The value of the first entry named exactly `name` and followed by "=", a blank or its
// end; empty when there is none. The board's own variables (PROBOARD, PB) are read so, as
// DOS reads them. Raises 15 for a value longer than the longest text.
std::string EnvironmentValue(const std::vector<std::string>& entries, std::string_view name);
// Whether that value is there and not empty, however long it is.
bool HasEnvironmentValue(const std::vector<std::string>& entries, std::string_view name);

// "\" or "/", as DOS takes either between the components of a name.
bool IsSeparator(char c);
// A separator or the ":" of a drive: where the directory part of a DOS name may end.
bool EndsDirectoryPart(char c);
// The position of the last separator in a DOS name, or npos.
std::size_t LastSeparator(std::string_view name);
// The parts of `text` between the bytes that `separator` accepts; empty parts left out.
std::vector<std::string_view> SplitAt(std::string_view text, bool (*separator)(char));
// a-z made A-Z; every other byte as it is (host names may be UTF-8).
char AsciiUpper(char c);
bool HasWildcard(std::string_view name);
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);
// DOS wildcard matching without regard to ASCII case: "*" any run, "?" any one byte,
// and a pattern ending in ".*" also matches a name with no extension ("*.*" matches all).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// `leaf` in the host directory `dir`, with one "/" between them.
std::string HostJoin(const std::string& dir, std::string_view leaf);
// The host directory that a host path is in: "/" for one at the root, "." for a bare name.
std::string HostParent(const std::string& path);

// Every entry of a host directory, "." and ".." included. A listing that cannot be made
// complete raises its error: it never reads as a shorter list.
std::vector<std::string> ListDirectory(const std::string& dir);

struct ResolvedName {
  std::string path;  // host path
  bool exists;       // false: the last component is missing; `path` names it as spelled
};

// Turns a DOS-style name into a host path, component by component: an exact entry wins,
// otherwise the first (in byte order) that equals it without regard to ASCII case.
// A name that starts with a separator but names no drive starts at the root of
// `current_drive` (a letter), or at "/" when there is none.
// Raises 68 for an unknown drive, 76 when a directory on the way is missing, and 75 for
// a link it may not follow (see WalkName, which does the walk).
ResolvedName ResolveName(std::string_view name, const EnvLookup& env, char current_drive = 0);

// The environment variable that names the host directory of drive `letter` ("DOSDRIVE_C").
std::string DriveVariable(char letter);

// The drive letter a DOS name starts with ("C:..."), upper case, or 0.
char DriveOf(std::string_view name);

// The position just after the directory part of a DOS name (its last ":", "\" or "/").
std::size_t DirectoryPartLength(std::string_view name);

// What follows the directory part of a DOS name: the name of the file itself.
std::string_view FileNamePart(std::string_view name);

}  // namespace truvo::platform
