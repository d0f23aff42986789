#pragma once

#include <string>

#include "check/check_report.h"

namespace truvo::check {

// What a place refused by the rule of a root run (someone besides root and the board's
// user can change it) is, who else can change it (the group and its users, the ACL's
// entries, the second user) and what to do: for `name`, the name the run looked for
// through it.
Diagnosis RuleDiagnosis(const CheckReport& report, const platform::Refusal& refusal,
                        const std::string& name);

}  // namespace truvo::check
