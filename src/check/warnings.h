#pragma once

#include "check/check_report.h"

namespace truvo::check {

// What a sysop would not want on a board a run accepts, added to `report.warnings`:
// config.pro or messages.pb missing, messages.pb not a whole number of records, the
// board's lock held by another program, and with TRUVO_PATHS=host a listed base with no
// JAM header file, one whose files have upper-case extensions, or a path too long for
// CrashMail II.
void NoteWarnings(CheckReport& report, ReadOnlyHost& host);

// "config-missing", "lock-held" and so on: a key that stays the same from version to
// version.
std::string_view WarningKey(Warning::Kind kind);

}  // namespace truvo::check
