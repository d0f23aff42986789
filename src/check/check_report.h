#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/read_only_host.h"
#include "export/jam_lines.h"
#include "export/run_context.h"
#include "platform/posix/acting_user.h"

namespace truvo::check {

// Tags of echotoss.log listed one by one; those beyond are only counted, so that a
// report stays small whatever the size of the toss log.
inline constexpr std::size_t kListedTags = 2000;
// A tag's matches listed one by one; those beyond are only counted: a tag that matches
// thousands of areas keeps the report small too.
inline constexpr std::size_t kListedMatches = 8;

// A DOS name and the host path it stands for (none when it cannot be resolved).
struct NamedPath {
  std::string name;
  std::optional<std::string> path;
  bool exists = false;
};

// The environment variable the home directory came from.
struct HomeVariable {
  std::string variable;              // "PROBOARD" or "PB"
  std::optional<std::string> value;  // none: too long to take
};

// A drive a name goes through and its variable.
struct Drive {
  char letter;
  std::string variable;              // "DOSDRIVE_C"
  std::optional<std::string> value;  // none: not set
};

struct Area {
  std::uint32_t number;  // the board's area number: its record in messages.pb
  std::string echo_tag;
  std::string base_path;
};

struct TossTag {
  std::string tag;
  std::vector<std::uint32_t> areas;  // indexes into CheckReport::areas of its first matches
  std::uint64_t match_count = 0;     // all its matches, listed or not
};

// The tags of echotoss.log that wait for the run after this one, when this run works on
// an earlier run's handed-over file alone.
struct WaitingTags {
  std::string file;           // echotoss.log as the run names it
  std::vector<TossTag> tags;  // the first kListedTags
  std::uint64_t tag_count = 0;
  std::uint64_t matched_tags = 0;
};

// A setting of the environment that a run does not understand, and the values it takes.
struct UnknownSetting {
  std::string_view variable;
  std::string value;
  std::string_view default_value;  // also when unset
  std::string_view other_value;
};

// What stopped the run and what to do about it.
struct Diagnosis {
  std::string looked_for;                // the name or the variables looked for
  std::optional<std::string> host_path;  // the host path tried
  std::string missing;                   // the component missing or refused, or ""
  std::string problem;                   // what is wrong there
  std::string fix;                       // what to do
};

// What the run was doing: a key that stays the same from version to version, and the
// words for a sysop.
struct Step {
  std::string_view key;
  std::string_view words;
};

// What the run said it used and was doing, as it went.
struct RunUse {
  std::optional<RunStep> step;            // what the run was doing last
  std::optional<JamPaths> jam_paths;      // the setting of TRUVO_PATHS, once understood
  std::string home_variable;              // the entry the home directory came from, or ""
  std::optional<std::string> home_value;  // its value, once taken
  std::string home_directory;             // once found
  std::string export_directory;
  std::uint64_t area_records = 0;          // records of messages.pb
  std::optional<std::uint32_t> last_area;  // the area matched last, an index into `areas`
  // An earlier run's echotoss.log found under the name it was handed over under, if any.
  std::string taken;
  // The handed-over file stays for the next run (a writer still had it open).
  bool taken_kept = false;
};

// Something a run accepts but a sysop would not want.
struct Warning {
  enum class Kind {
    kNoConfiguration,  // config.pro missing
    kNoAreas,          // messages.pb missing
    kPartialRecord,    // messages.pb not a whole number of records
    kLockHeld,         // another program holds the board's lock now
    kLongHostPath,     // a host path longer than CrashMail II keeps
    kNoJamBase,        // a host path with no JAM header file
    kFieldReadPast,    // a field of echotoss.log longer than any echo tag
    kExtensionCase,    // a JAM base whose files' extensions are not spelled in lower case
  };
  Kind kind;
  std::string path;  // the host path it is about
  std::string text;  // the words for a sysop
};

// What a run of truvo would do on the board the environment names, found by running it
// on a host that changes nothing.
struct CheckReport {
  RunOutcome outcome;
  RunUse used;
  std::optional<HomeVariable> home_variable;
  std::optional<NamedPath> home_directory;  // once found
  std::vector<Drive> drives;                // the drive variables the names use
  std::size_t drives_in_head = 0;           // of those, the ones known before the tags
  std::optional<NamedPath> export_directory;
  // The board's lock file, once the run came to it, and who held the lock then.
  std::optional<CheckingHost::LockCheck> lock;
  std::vector<Area> areas;
  std::vector<TossTag> tags;  // the first kListedTags (all but the last given to the writer)
  // With an earlier run's handed-over file: the tags echotoss.log holds for the next run.
  std::optional<WaitingTags> waiting;
  // The settings a run does not understand: it stops on the first. The board is then
  // described as a run with their defaults would find it.
  std::vector<UnknownSetting> unknown_settings;
  std::uint64_t tag_count = 0;
  // The fields of echotoss.log read past, longer than any echo tag: how many, and the
  // first one's line and length.
  std::uint64_t read_past = 0;
  std::uint64_t first_read_past_line = 0, first_read_past_length = 0;
  std::uint64_t matched_tags = 0;
  std::uint64_t matches = 0;
  std::vector<ReadOnlyHost::Change> changes;
  std::vector<std::string> screen;  // rows the console would show
  std::uint64_t screen_rows_not_listed = 0;
  std::vector<platform::SystemLogLine> system_log;
  std::optional<Diagnosis> diagnosis;  // when the run would fail
  // With TRUVO_PATHS=host: the lines echomail.jam would get (of its first bytes kept),
  // and what would keep a scanner on the host from using them.
  bool host_paths = false;
  std::vector<std::string> jam_lines;
  std::vector<Warning> warnings;
  // The areas the run would export to, as indexes into `areas`, each once.
  std::vector<std::uint32_t> exported_areas;
  // What a failure on error 75 was about when a link or file was refused.
  std::optional<platform::Refusal> refusal;
  // The board's owner, whom a check by root (as a run by root) acts as once its walk
  // to the board meets them.
  std::optional<platform::ActingUser> acting;
  // What the report's words say of places and users, looked up before they are made.
  HostFacts host_facts;
};

// The longest area path CrashMail II keeps in its configuration.
inline constexpr std::size_t kScannerPathLimit = 79;

class ReportWriter;

// A host the checked run goes through instead of the check's own, made over it (a test's
// fault-injecting host, say); the report still looks names up on the check's own.
using HostDecorator = std::function<std::unique_ptr<platform::Host>(platform::Host&)>;

// `writer`, if any, is given the report as the run goes.
CheckReport CheckBoard(std::vector<std::string> environment, ReportWriter* writer = nullptr,
                       platform::ActAs act_as = platform::ActAs::kStartingUser,
                       const HostDecorator& decorate = nullptr);

// The step a run was doing last.
Step StepOf(const RunUse& used);

// Counts a match of `tag` with the area `area` (an index into CheckReport::areas), listed
// among the first kListedMatches.
void CountMatch(TossTag& tag, std::uint32_t area);

}  // namespace truvo::check
