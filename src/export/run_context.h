#pragma once

#include <cstdint>
#include <string>

#include "export/console.h"
#include "fileio/files.h"
#include "platform/error_number.h"
#include "platform/host.h"

namespace truvo {

class AreaTable;

// What a run came to, kept for reports.
struct RunOutcome {
  bool failed = false;
  // Failed only because there is no echotoss.log: the board tossed no mail.
  bool nothing_tossed = false;
  ErrorNumber error_number = ErrorNumber::kNone;
  unsigned location = 0;
  std::string file;           // what the failing operation was about, or ""
  std::string subject;        // what a failure that is not a file's was about, or ""
  std::string_view step;      // what the run was doing
  std::string home_variable;  // the entry the home directory came from
  std::string home_directory;
  std::string export_directory;
  std::uint64_t area_records = 0;  // records of messages.pb read
  // An earlier run's echotoss.log found under the name it was handed over under, if any.
  std::string taken;
  // The handed-over file stays for the next run (a writer still had it open).
  bool taken_kept = false;
};

// Told of a run's work as it goes, for a check's report; an ordinary run has none.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The run's outcome as it is being filled in, for the rest of the run.
  virtual void Watch(const RunOutcome& /*outcome*/) {}
  // A JAM area's record in messages.pb, as the next entry of the table is made from it.
  virtual void JamAreaRecord(std::uint32_t /*record*/) {}
  virtual void AreasRead(const AreaTable& table) = 0;
  // A tag of echotoss.log exported, then each area it matched (by entry number).
  virtual void TagExported(std::string_view tag) = 0;
  virtual void AreaMatched(std::uint32_t area) = 0;
};

// What echomail.jam names a base by: its path as messages.pb gives it (for a scanner
// inside the emulator), or the host path (for a scanner on the host, such as CrashMail II).
enum class JamPaths { kDos, kHost };

struct ErrorTrap {
  bool armed = false;
  bool handling = false;
  ErrorNumber error_number = ErrorNumber::kNone;
};

// What the phases of one run share: the host, the open files, the console and the trap.
struct RunContext {
  explicit RunContext(platform::Host& h) : host(h), files(h), console(h) {}
  platform::Host& host;
  fileio::Files files;
  Console console;
  ErrorTrap trap;
  RunOutcome outcome;
  RunObserver* observer = nullptr;
  JamPaths jam_paths = JamPaths::kDos;
};

// File numbers, fixed per use.
inline constexpr std::int16_t kBoardFile = 1;  // config.pro, messages.pb, echotoss.log
inline constexpr std::int16_t kJamListFile = 2;
inline constexpr std::int16_t kRunLogFile = 3;
inline constexpr std::int16_t kErrorLogFile = 4;

// Thrown by EndRun: the run is over and the process is to end with exit code 0.
struct RunEnded {};

// Closes every file still open (a failure here is ignored) and ends the run.
[[noreturn]] void EndRun(RunContext& run);

// `a` followed by `b`; a result longer than the longest text raises 15.
std::string JoinText(std::string_view a, std::string_view b);

// `directory` with a backslash at its end, so that a bare file name can follow it;
// raises 15 as JoinText does.
std::string WithTrailingBackslash(std::string directory);

// "----- MM-DD-YYYY -----" and a line end, as three texts, dated when written.
void WriteDateBanner(RunContext& run, std::int16_t number);
std::string DateText(const platform::Date& date);

}  // namespace truvo
