#include "platform/dos/names.h"

#include <gtest/gtest.h>

namespace truvo::platform {
namespace {

TEST(WildcardMatch, FollowsDosRulesWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "echotoss.log", true},
      {"*.*", "README", true},
      {"*.LOG", "echotoss.log", true},
      {"*.LOG", "echotoss.logx", false},
      {"ECHO????.LOG", "echotoss.log", true},
      {"ECHO???.LOG", "echotoss.log", false},
      {"E*S.L?G", "EchoToss.Lag", true},
      {"TRUVO.*", "truvo", true},
      {"TRUVO.*", "truvo.err", true},
      {"TRUVO.*", "truvox", false},
      {"*", "anything.at.all", true},
      {"A*B*C", "aXXbYYc", true},
      {"A*B*C", "aXXbYYd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace truvo::platform
