#include "platform/dos/environment.h"

#include <gtest/gtest.h>

#include "platform/dos/run_error.h"
#include "testing/error_of.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

// The host's variables are NAME=value only; the board's are read as DOS reads them, where a
// blank may stand for "=" and a bare name ends the search with no value.
TEST(Environment, TheHostsVariablesAndTheBoardsEachByTheirOwnRule) {
  using V = std::vector<std::string>;
  struct Case {
    V entries;
    std::optional<std::string> host;  // LookupEntry("DOSDRIVE_C")
    std::string board;                // EnvironmentValue("DOSDRIVE_C")
  } cases[] = {
      {V{"DOSDRIVE_C=/srv/c"}, "/srv/c", "/srv/c"},
      {V{"DOSDRIVE_C="}, "", ""},
      {V{"DOSDRIVE_C= /srv/c"}, " /srv/c", " /srv/c"},
      {V{"DOSDRIVE_C /srv/c"}, std::nullopt, "/srv/c"},
      {V{"DOSDRIVE_C", "DOSDRIVE_C=/srv/c"}, "/srv/c", ""},
      {V{"DOSDRIVE_CD=/srv/d", "dosdrive_c=/srv/l"}, std::nullopt, ""},
      {V{"DOSDRIVE_C=/a", "DOSDRIVE_C=/b"}, "/a", "/a"},
      {V{}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.empty() ? "" : c.entries[0]);
    EXPECT_EQ(LookupEntry(c.entries, "DOSDRIVE_C"), c.host);
    EXPECT_EQ(EnvironmentValue(c.entries, "DOSDRIVE_C"), c.board);
  }
  EXPECT_EQ(ErrorOf([] { EnvironmentValue({"PB=" + std::string(kMaxText + 1, 'x')}, "PB"); }), 15);
  EXPECT_EQ(EnvironmentValue({"PB=" + std::string(kMaxText, 'x')}, "PB").size(), kMaxText);
}

TEST(LookupEntry, TakesTheFirstEntryWithThatExactName) {
  std::vector<std::string> env = {"DOSDRIVE_CX=/no", "DOSDRIVE_C=/first", "DOSDRIVE_C=/second"};
  EXPECT_EQ(LookupEntry(env, "DOSDRIVE_C"), "/first");
  EXPECT_EQ(LookupEntry(env, "DOSDRIVE_D"), std::nullopt);
}

}  // namespace
}  // namespace truvo::platform
