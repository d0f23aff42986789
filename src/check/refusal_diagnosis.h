#pragma once

#include <string>

#include "check/check_report.h"
#include "platform/users.h"

namespace truvo::check {

// A user as a sysop knows them: "bbs (uid 999)", or "uid 999" without a password entry
// (as `facts` has it).
std::string UserShown(const HostFacts& facts, platform::UserId uid);

// A file's mode as ls and chmod write it: "0644".
std::string Octal(unsigned mode);

// What a refused link or file (75) is and what to do about it, for `name`, the name the
// run looked for through it, from the facts noted of it (ReadOnlyHost::NoteRefusal).
Diagnosis RefusalDiagnosis(const CheckReport& report, const platform::Refusal& refusal,
                           const std::string& name);

// The user who owns the board, for a fix that asks to run as them: the user a root run
// became, or the owner of `refusal` when that is not root.
std::string BoardUser(const CheckReport& report, const platform::Refusal& refusal);

}  // namespace truvo::check
