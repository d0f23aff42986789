#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/environment.h"

namespace truvo::platform {

// How a DOS name is resolved, whatever the host: where it starts, what each component
// does, and which of a directory's entries a component names. A host walks the name by
// these rules through its own calls.

// Where a name starts.
enum class StartsAt {
  kDriveRoot,         // the root of a drive: "C:..." or "\..." on the current drive
  kHostRoot,          // "\..." with the board on no drive: the host's own root
  kCurrentDirectory,  // a relative name: the sysop's current directory
};
struct NameStart {
  StartsAt at;
  std::string drive_directory;  // kDriveRoot: the host directory DOSDRIVE_X names
  // On a drive, ".." never climbs above where the name starts (see StepOf).
  bool on_drive;
  std::string_view rest;  // the name after its drive ("C:")
};

// Whether a name is resolved on a drive: it names one, or the board lives on one
// (`current_drive`, 0 for none). A name from the board's files then climbs no higher than
// the drive's root or the current directory.
bool OnDrive(std::string_view name, char current_drive);

// The drive whose root `name` starts at: the one it names, or the current drive for a
// name that starts with a separator; 0 for a name that starts elsewhere.
char StartDrive(std::string_view name, char current_drive);

// Where `name` starts. The drive's directory comes from DOSDRIVE_X; raises 15 when that
// is unset or empty (DOS code 15, error 68).
NameStart StartOf(std::string_view name, const EnvLookup& env, char current_drive);

// What one component of a name does, `depth` components below where the name starts.
enum class Step {
  kStay,    // "."
  kBack,    // ".." on a drive: back to the directory before, as DOS has it
  kParent,  // ".." on no drive: the host directory's parent
  kEnter,   // a name, looked up in the directory reached
};
// Raises 76 for ".." at depth 0 on a drive: never above where the name starts.
Step StepOf(std::string_view component, bool on_drive, std::size_t depth);

// Of `entries` (a directory's names), the one that `component` stands for: the entry
// spelled exactly so, else, among those that differ from it only in letter case, the
// first in byte order; null when none matches.
const std::string* CaseVariant(std::string_view component, const std::vector<std::string>& entries);

// Whether `entry` stands for `component` before `best` (null: no entry yet) as CaseVariant
// chooses, for a listing read one entry at a time.
bool BetterCaseVariant(std::string_view component, std::string_view entry, const std::string* best);

}  // namespace truvo::platform
