#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/environment.h"

namespace truvo::check {

// The drive variables (DOSDRIVE_X) a check looks up, each read from the environment once:
// the walks of the run and the report and diagnosis after it see the same reading.
class DriveLookups {
 public:
  explicit DriveLookups(std::vector<std::string> environment)
      : environment_(std::move(environment)) {}

  // The value of `variable` (none: not set), read on its first lookup.
  const std::optional<std::string>& Value(std::string_view variable) const;
  // Every variable looked up so far, in order of name.
  std::vector<std::string> Variables() const;
  // Value, as the walks take it; this must outlive the lookup.
  platform::EnvLookup Lookup() const;

 private:
  std::vector<std::string> environment_;
  mutable std::map<std::string, std::optional<std::string>, std::less<>> values_;
};

}  // namespace truvo::check
