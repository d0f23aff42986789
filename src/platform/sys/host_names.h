#pragma once

#include <string>
#include <string_view>

namespace truvo::platform {

// "/", the one separator of host paths.
bool IsSlash(char c);

// `leaf` in the host directory `dir`, with one "/" between them.
std::string HostJoin(std::string_view dir, std::string_view leaf);

// The host directory that a host path is in: "/" for one at the root, "." for a bare name.
std::string HostParent(const std::string& path);

}  // namespace truvo::platform
