#pragma once

#include "check/check_report.h"

namespace truvo::check {

// Why the run of `report` would fail, found by looking at the names it failed on through
// `host`: the name looked for, the host path tried, what is missing or refused there and
// what to do, set as `report.diagnosis` (none when the run would not fail). A link the
// run refused on the way is set as `report.refusal` when the run did not say.
void Diagnose(CheckReport& report, const ReadOnlyHost& host);

}  // namespace truvo::check
