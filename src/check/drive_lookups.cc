/*
 * Answers each variable from a map filled on first request, so Value, Variables and the callback
 * from Lookup share one reading.
 */
#include "check/drive_lookups.h"

namespace truvo::check {

const std::optional<std::string>& DriveLookups::Value(std::string_view variable) const {
  auto it = values_.find(variable);
  if (it == values_.end()) {
    it =
        values_.emplace(std::string(variable), platform::LookupEntry(environment_, variable)).first;
  }
  // Later insertions leave std::map nodes in place, so this reference stays valid.
  return it->second;
}

std::vector<std::string> DriveLookups::Variables() const {
  std::vector<std::string> variables;
  for (const auto& [variable, value] : values_) variables.push_back(variable);
  return variables;
}

platform::EnvLookup DriveLookups::Lookup() const {
  return [this](std::string_view variable) { return Value(variable); };
}

}  // namespace truvo::check
