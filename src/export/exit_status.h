#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/run_context.h"

namespace truvo {

inline constexpr std::string_view kExitVariable = "TRUVO_EXIT";
// The values TRUVO_EXIT takes, spelled exactly so: kZero (also when unset), kStatus.
inline constexpr std::string_view kExitZeroValue = "zero";
inline constexpr std::string_view kExitStatusValue = "status";

// The exit status of a failed run under TRUVO_EXIT=status, for a job (a systemd service, a
// script with set -e) that must stop there. Every other run exits 0.
inline constexpr int kFailedRunStatus = 1;

// TRUVO_EXIT: unset or exactly "zero" kZero, exactly "status" kStatus; none for any
// other value (a run fails then, naming the setting).
std::optional<ExitSetting> ReadExitSetting(const std::vector<std::string>& environment);

// What a run that came to `outcome` exits with: kFailedRunStatus for a failed run under
// kStatus, unless it failed only for want of an echotoss.log (nothing was tossed); else 0.
int ExitStatus(const RunOutcome& outcome);

// What a run that fails before it has read its settings (memory running out) exits
// with, for TRUVO_EXIT's `value` (none: unset): 0 for a value that is not understood.
int EarlyFailureStatus(std::optional<std::string_view> value);

}  // namespace truvo
