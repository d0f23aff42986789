#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/sys/path_facts.h"
#include "platform/users.h"

namespace truvo::check {

// What the report says of the places and users it names, as the host had them when the
// check looked: gathered before its words are made, so that what makes and writes them
// formats these values and asks the host nothing.
struct HostFacts {
  platform::UserId effective_user = 0;                // the user the check runs as
  std::map<std::string, platform::PathFacts> places;  // by host path
  // The login names of the users named, none for one without a password entry.
  std::map<platform::UserId, std::optional<std::string>> user_names;

  // A place never looked at reads as missing.
  const platform::PathFacts& Place(const std::string& path) const {
    static const platform::PathFacts kNothing;
    const auto found = places.find(path);
    return found == places.end() ? kNothing : found->second;
  }
  std::optional<std::string> UserName(platform::UserId uid) const {
    const auto found = user_names.find(uid);
    return found == user_names.end() ? std::nullopt : found->second;
  }
};

}  // namespace truvo::check
