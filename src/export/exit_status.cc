/*
 * Turns the TRUVO_EXIT setting and a run's outcome into a process exit status, with one strict
 * parser behind both ways of reading the setting.
 */
#include "export/exit_status.h"

#include "platform/dos/environment.h"
#include "platform/dos/run_error.h"

namespace truvo {
namespace {

// The setting exactly as spelled, or none for a value not understood.
std::optional<ExitSetting> ExitSettingOf(std::optional<std::string_view> value) {
  // The comparison is exact, so "Status" gives none.
  if (!value || *value == kExitZeroValue) return ExitSetting::kZero;
  if (*value == kExitStatusValue) return ExitSetting::kStatus;
  return std::nullopt;
}

}  // namespace

std::optional<ExitSetting> ReadExitSetting(const std::vector<std::string>& environment) {
  return ExitSettingOf(platform::LookupEntry(environment, kExitVariable));
}

int ExitStatus(const RunOutcome& outcome) {
  // A missing toss log marks the run failed too, hence the second test.
  const bool failed = outcome.failed && !outcome.nothing_tossed;
  return failed && outcome.exit_setting == ExitSetting::kStatus ? kFailedRunStatus : 0;
}

int EarlyFailureStatus(std::optional<std::string_view> value) {
  // An empty optional never equals kStatus, so a misspelled value gives 0.
  return ExitSettingOf(value) == ExitSetting::kStatus ? kFailedRunStatus : 0;
}

}  // namespace truvo
