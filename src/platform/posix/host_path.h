#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/environment.h"
#include "platform/posix/acting_user.h"
#include "platform/posix/jam_headers.h"

namespace truvo::platform {

// The absolute host path that a program running on the host opens a JAM base by, for a
// base path as the board's files give it: found the way every other name is (the drive
// through DOSDRIVE_X, a name without a drive or a relative one against `current_drive`
// and `current_directory`, an absolute host path), each directory that exists named as it
// is on disk and the rest as spelled, then the base name (the prefix of the base's files)
// as those files spell it: the name of the base's header file (<base>.jhr) when the
// directory holds it in another letter case, else exactly as given. No doubled or
// trailing "/".
// Raises 68 for an unmapped drive, 76 for a name that leaves its drive, 64 for a name
// with no base name or a host path holding a blank or a control byte.
// `current_directory` is asked only for a name that does not start at a host root;
// `headers` keeps each directory's header files once listed (see JamHeaders). With
// `user` a root run's, every directory is walked under its rule (acting_user.h).
std::string HostPathOf(std::string_view name, const EnvLookup& env, char current_drive,
                       const std::function<std::string()>& current_directory, JamHeaders& headers,
                       RunUser* user = nullptr);

}  // namespace truvo::platform
