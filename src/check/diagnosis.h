#pragma once

#include "check/check_report.h"

namespace truvo::check {

// Why the run of `report` would fail, found by looking at the names it failed on through
// `host`: the name looked for, the host path tried, what is missing or refused there and
// what to do. None when the run would not fail.
std::optional<Diagnosis> Diagnose(const CheckReport& report, const ReadOnlyHost& host,
                                  const std::vector<std::string>& environment);

}  // namespace truvo::check
