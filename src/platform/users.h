#pragma once

#include <cstdint>

namespace truvo::platform {

// A user and a group as the host numbers them, in the project's own terms: a POSIX host's
// uid_t and gid_t are these (posix/ checks it), and what names a user names no host type.
using UserId = std::uint32_t;
using GroupId = std::uint32_t;

}  // namespace truvo::platform
