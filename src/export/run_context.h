#pragma once

#include <cstdint>
#include <string>

#include "export/console.h"
#include "fileio/files.h"
#include "platform/error_number.h"
#include "platform/host.h"

namespace truvo {

class AreaTable;

// What a run came to.
struct RunOutcome {
  bool failed = false;
  // Failed only because there is no echotoss.log: the board tossed no mail.
  bool nothing_tossed = false;
  ErrorNumber error_number = ErrorNumber::kNone;
  unsigned location = 0;
  std::string file;     // what the failing operation was about, or ""
  std::string subject;  // what a failure that is not a file's was about, or ""
};

// Told of what a run uses and does as it goes, for a check's report; an ordinary run has
// none.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // What the run does next (a failure from here on is a failure of this step).
  virtual void Step(std::string_view /*step*/) {}
  // The entry the home directory comes from, before its value is taken.
  virtual void HomeVariable(std::string_view /*variable*/) {}
  virtual void HomeDirectory(std::string_view /*directory*/) {}
  virtual void ExportDirectory(std::string_view /*directory*/) {}
  // The number of records of messages.pb, before they are read.
  virtual void AreaRecords(std::uint64_t /*count*/) {}
  // A JAM area's record in messages.pb, as the next entry of the table is made from it.
  virtual void JamAreaRecord(std::uint32_t /*record*/) {}
  virtual void AreasRead(const AreaTable& table) = 0;
  // An earlier run's echotoss.log, found under the name it was handed over under.
  virtual void LeftOver(std::string_view /*name*/) {}
  // The handed-over file stays for the next run (a writer still has it open).
  virtual void LeftOverKept() {}
  // A tag of echotoss.log exported, then each area it matched (by entry number).
  virtual void TagExported(std::string_view tag) = 0;
  virtual void AreaMatched(std::uint32_t area) = 0;
};

// What echomail.jam names a base by: its path as messages.pb gives it (for a scanner
// inside the emulator), or the host path (for a scanner on the host, such as CrashMail II).
enum class JamPaths { kDos, kHost };

struct ErrorTrap {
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
  std::string home_directory;  // once found, for the system-log line of a failure
};

// File numbers, fixed per use.
inline constexpr std::int16_t kBoardFile = 1;  // config.pro, messages.pb, echotoss.log
inline constexpr std::int16_t kJamListFile = 2;
inline constexpr std::int16_t kRunLogFile = 3;
inline constexpr std::int16_t kErrorLogFile = 4;

// `a` followed by `b`; a result longer than the longest text raises 15.
std::string JoinText(std::string_view a, std::string_view b);

// `directory` with a backslash at its end, so that a bare file name can follow it;
// raises 15 as JoinText does.
std::string WithTrailingBackslash(std::string directory);

// "----- MM-DD-YYYY -----" and a line end, as three texts, dated when written.
void WriteDateBanner(RunContext& run, std::int16_t number);
std::string DateText(const platform::Date& date);

}  // namespace truvo
