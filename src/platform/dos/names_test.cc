#include "platform/dos/names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dos/run_error.h"
#include "testing/error_of.h"
#include "testing/temp_dir.h"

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

class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirectory(dir / "Board/MsgBase");
    WriteFile(dir / "Board/Config.Pro", "c");
    // Two names that differ only in case: the byte-order first wins when neither is exact.
    WriteFile(dir / "Board/ECHOTOSS.log", "upper");
    WriteFile(dir / "Board/echotoss.LOG", "lower");
    WriteFile(dir / "plain", "p");
    env = [this](std::string_view var) -> std::optional<std::string> {
      if (var == "DOSDRIVE_C") return dir.path();
      if (var == "DOSDRIVE_E") return std::string();
      return std::nullopt;
    };
  }
  ResolvedName Resolve(std::string_view name) { return ResolveName(name, env); }

  TempDir dir;
  EnvLookup env;
};

TEST_F(ResolveTest, FindsEntriesWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* path;  // relative to the drive directory
    bool exists;
  } cases[] = {
      {"C:\\BOARD\\CONFIG.PRO", "/Board/Config.Pro", true},
      {"c:\\board\\config.pro", "/Board/Config.Pro", true},
      {"C:/Board//MSGBASE/", "/Board/MsgBase", true},
      {"C:\\BOARD\\\\.\\MSGBASE\\..\\CONFIG.PRO", "/Board/Config.Pro", true},
      {"C:BOARD\\CONFIG.PRO", "/Board/Config.Pro", true},
      {"C:\\BOARD\\ECHOTOSS.LOG", "/Board/ECHOTOSS.log", true},
      {"C:\\BOARD\\echotoss.LOG", "/Board/echotoss.LOG", true},   // exact bytes win
      {"C:\\BOARD\\Echotoss.Log", "/Board/ECHOTOSS.log", true},   // first in byte order
      {"C:\\BOARD\\echomail.jam", "/Board/echomail.jam", false},  // spelled as given
      {"C:\\BOARD\\MSGBASE\\echomail.jam", "/Board/MsgBase/echomail.jam", false},
      {"C:", "", true},
      {"C:\\", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedName r = Resolve(c.name);
    EXPECT_EQ(r.path, dir.path() + c.path);
    EXPECT_EQ(r.exists, c.exists);
  }
}

TEST_F(ResolveTest, MissingDirectoryIsPathNotFoundAndMissingFileIsNot) {
  EXPECT_EQ(ErrorOf([&] { Resolve("C:\\NOPE\\CONFIG.PRO"); }), 76);
  EXPECT_EQ(ErrorOf([&] { Resolve("C:\\PLAIN\\CONFIG.PRO"); }), 76);  // a file on the way
  EXPECT_FALSE(Resolve("C:\\BOARD\\NOPE.TXT").exists);
}

TEST_F(ResolveTest, UnknownOrEmptyDriveIsInvalidDrive) {
  EXPECT_EQ(ErrorOf([&] { Resolve("D:\\X"); }), 68);
  EXPECT_EQ(ErrorOf([&] { Resolve("E:\\X"); }), 68);
}

// A name from the board's files cannot leave the drives: a name with no drive that starts
// at a root is on the current drive (when there is one), and ".." stops at a drive's root.
TEST_F(ResolveTest, NamesOnADriveStayOnIt) {
  struct Case {
    const char* name;
    char current_drive;
    const char* path;  // relative to the drive directory, or an error number
    int error;
  } cases[] = {
      {"\\", 'C', "", 0},
      {"\\BOARD\\CONFIG.PRO", 'C', "/Board/Config.Pro", 0},
      {"\\BOARD\\..\\PLAIN", 'C', "/plain", 0},
      {"C:\\BOARD\\MSGBASE\\..\\..\\PLAIN", 0, "/plain", 0},
      {"C:\\..", 0, nullptr, 76},
      {"C:\\..\\..\\tmp\\x", 0, nullptr, 76},
      {"C:\\BOARD\\..\\..", 0, nullptr, 76},
      {"\\..\\tmp", 'C', nullptr, 76},
      {"\\dev", 'E', nullptr, 68},  // the current drive must be mapped, like any drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedName r;
    EXPECT_EQ(ErrorOf([&] { r = ResolveName(c.name, env, c.current_drive); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(r.path, dir.path() + c.path);
    }
  }
}

// With the board on a drive, a relative name from its files stays under the current
// directory; with no drive (host paths), ".." is the sysop's to use.
TEST_F(ResolveTest, RelativeNamesClimbNoHigherThanTheCurrentDirectoryOnADrive) {
  ScopedWorkingDirectory cwd(dir / "Board");
  EXPECT_EQ(ResolveName("MSGBASE\\..\\CONFIG.PRO", env, 'C').path, "./Config.Pro");
  EXPECT_EQ(ErrorOf([&] { ResolveName("..\\plain", env, 'C'); }), 76);
  EXPECT_EQ(ErrorOf([&] { ResolveName("MSGBASE\\..\\..\\plain", env, 'C'); }), 76);
  EXPECT_EQ(ResolveName("..\\plain", env, 0).path, "./../plain");
}

TEST_F(ResolveTest, RelativeAndRootedNames) {
  EXPECT_EQ(Resolve("\\").path, "/");
  EXPECT_EQ(Resolve("/tmp").path, "/tmp");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ResolvedName relative = Resolve("board\\config.pro");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(relative.path, "./Board/Config.Pro");
  EXPECT_TRUE(relative.exists);
}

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

TEST(LookupEntry, TakesTheFirstEntryWithThatExactName) {
  std::vector<std::string> env = {"DOSDRIVE_CX=/no", "DOSDRIVE_C=/first", "DOSDRIVE_C=/second"};
  EXPECT_EQ(LookupEntry(env, "DOSDRIVE_C"), "/first");
  EXPECT_EQ(LookupEntry(env, "DOSDRIVE_D"), std::nullopt);
}

}  // namespace
}  // namespace truvo::platform
