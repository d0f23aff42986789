#pragma once

#include <string>
#include <string_view>

#include "check/check_report.h"

namespace truvo::check {

// The report as a sysop reads it. Board bytes outside printable ASCII are shown as \xNN,
// so that no file can send the terminal a control.
std::string TextReport(const CheckReport& report, bool verbose);

// The report for scripts, as one JSON object. Board data is bytes, not Unicode: each
// byte outside printable ASCII is given as the code point of the same number (\u00NN),
// so the bytes can be had back exactly.
std::string JsonReport(const CheckReport& report, bool verbose);

// "create", "replace", "append" or "delete".
std::string_view ActionName(platform::ReadOnlyHost::Change::Kind kind);

}  // namespace truvo::check
