// truvo-check with TRUVO_PATHS=host: the lines echomail.jam would get, a warning for a
// path too long for CrashMail II's area list (the run still succeeds), and the area a
// failed mapping is about.
#include <gtest/gtest.h>

#include <filesystem>

#include "check/truvo_check.h"
#include "testing/board.h"
#include "testing/json.h"

namespace {

using namespace truvo::testing;

TEST(CheckHostPaths, ShowsTheListsLinesAndWarnsOfPathsTooLongForTheScanner) {
  Board board;
  const std::string root = std::filesystem::canonical(board.dir.path()).string();
  // The host path's length: the board's directory, then "/pb/jam/", then the base path's
  // last two components.
  const std::string prefix = root + "/pb/jam/";
  const std::string fits(79 - prefix.size() - 4, 'D');
  const std::string over(80 - prefix.size() - 4, 'D');
  struct Case {
    std::string base_path;  // after "C:\\PB\\JAM\\"
    bool warned;
  } cases[] = {
      {fits + "\\ONE", false},
      {over + "\\ONE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_path);
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\" + c.base_path, "ONE")});
    // The base is there, so that the length is all there is to warn of.
    const std::string base_dir = prefix + c.base_path.substr(0, c.base_path.size() - 4);
    std::filesystem::create_directories(base_dir);
    WriteFile(base_dir + "/ONE.jhr", "");
    board.Toss("ONE\r\n");
    std::vector<std::string> env = board.Environment();
    env.push_back("TRUVO_PATHS=host");
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    const truvo::check::CheckOutput check = truvo::check::TruvoCheck({}, env);
    EXPECT_EQ(check.status, 0) << check.out;
    const std::string host_path = prefix + c.base_path.substr(0, c.base_path.size() - 4) + "/ONE";
    EXPECT_NE(
        check.out.find("echomail.jam    1 host path (TRUVO_PATHS=host)\n  " + host_path + "\n"),
        std::string::npos)
        << check.out;
    const std::string warning = "Warning         host path of " + std::to_string(host_path.size()) +
                                " bytes, longer than CrashMail II's 79: " + host_path + "\n";
    EXPECT_EQ(check.out.find(warning) != std::string::npos, c.warned) << check.out;
    EXPECT_EQ(check.out.find("Warning") != std::string::npos, c.warned) << check.out;
    const Json json = ParseJson(truvo::check::TruvoCheck({"--json"}, env).out);
    ASSERT_EQ(json["jam_lines"].Arr().size(), 1u);
    EXPECT_EQ(json["jam_lines"].Arr()[0].Str(), host_path);
    EXPECT_EQ(json["warnings"].Arr().size(), c.warned ? 1u : 0u);
  }
}

TEST(CheckHostPaths, NamesTheAreaABaseCouldNotBeMappedFor) {
  Board board;
  board.Areas({AreaRecord(kJamArea, "E:\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  std::vector<std::string> env = board.Environment();
  env.push_back("TRUVO_PATHS=host");
  ScopedWorkingDirectory cwd(board.dir / "cwd");
  const truvo::check::CheckOutput check = truvo::check::TruvoCheck({}, env);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("Result          the run would stop on error 68 (device unavailable)\n"
                           "About           area ONE, base path E:\\JAM\\ONE\n"),
            std::string::npos)
      << check.out;
  const Json json = ParseJson(truvo::check::TruvoCheck({"--json"}, env).out);
  EXPECT_EQ(json["error"]["about"].Str(), "area ONE, base path E:\\JAM\\ONE");
  EXPECT_TRUE(json["error"]["file"].IsNull());
}

}  // namespace
