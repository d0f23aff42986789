#pragma once

#include <cstdint>
#include <string>

#include "export/console.h"
#include "export/run_observer.h"
#include "fileio/files.h"
#include "platform/dos/error_number.h"
#include "platform/host.h"

namespace truvo {

// What a failed run exits with (TRUVO_EXIT): 0 as every run does, or a status of its own.
enum class ExitSetting { kZero, kStatus };

// What a run came to.
struct RunOutcome {
  bool failed = false;
  // Failed only because there is no echotoss.log: the board tossed no mail.
  bool nothing_tossed = false;
  ErrorNumber error_number = ErrorNumber::kHomeNotSet;
  unsigned location = 0;
  std::string file;     // what the failing operation was about, or ""
  std::string subject;  // what a failure that is not a file's was about, or ""
  std::string why;      // what the number stands for here, when it would mislead alone
  ExitSetting exit_setting = ExitSetting::kZero;  // once read
};

// What the phases of one run share: the host, the open files, the console, the observer
// and what the run came to.
struct RunContext {
  explicit RunContext(platform::Host& h, RunObserver& o = NoObserver())
      : host(h), files(h), console(h), observer(o) {}
  platform::Host& host;
  fileio::Files files;
  Console console;
  RunObserver& observer;
  RunOutcome outcome;
  std::string home_directory;  // once found, for the system-log line of a failure
  // The open of echotoss.log found none: a failure of 53 now is the board's "no mail",
  // not a file lost on the way (a close or a read that fails so).
  bool toss_log_missing = false;
  // A warning for the system log, logged only once the whole run has succeeded (a failed
  // run's one line is its failure's).
  std::string warning;

  // What the failure about to be raised is about, when that is not a file: kept for its
  // log line and told to the observer.
  void Concerning(std::string subject) {
    observer.Subject(subject);
    outcome.subject = std::move(subject);
  }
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

// The line that opens each run's entry in a log: "----- MM-DD-YYYY -----".
std::string DateBanner(const platform::Date& date);
// The banner of today and a line end.
void WriteDateBanner(RunContext& run, std::int16_t number);
std::string DateText(const platform::Date& date);

}  // namespace truvo
