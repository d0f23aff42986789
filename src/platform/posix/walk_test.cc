#include "platform/posix/walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "check/checking_host.h"
#include "platform/dos/printable.h"
#include "platform/posix/posix_host.h"
#include "testing/error_of.h"
#include "testing/temp_dir.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

constexpr uid_t kOtherUser = 65534;

// A drive with a board, and a directory elsewhere; links made by this user (trusted) or,
// when this is root, by another one.
class WalkTest : public ::testing::Test {
 protected:
  WalkTest()
      : host({"DOSDRIVE_C=" + drive.path()}, nullptr), checking({"DOSDRIVE_C=" + drive.path()}) {
    MakeDirectory(drive / "pb/jam");
    MakeDirectory(elsewhere / "base");
    WriteFile(drive / "pb/config.pro", "config");
    WriteFile(elsewhere / "base/Messages.PB", "areas");
  }
  std::string Read(const std::string& name) {
    Handle h = host.Open(name, Access::kRead, IfMissing::kFail);
    char buffer[64];
    std::string bytes(buffer, host.ReadAt(h, 0, buffer, sizeof buffer));
    host.Close(h);
    return bytes;
  }
  TempDir drive;
  TempDir elsewhere;
  // The real host, and the checks a dry run makes of the same names.
  PosixHost host;
  check::CheckingHost checking;
};

TEST_F(WalkTest, LinksAreFollowedOnlyWhenTheirOwnerIsTrusted) {
  const bool root = geteuid() == 0;
  const std::string base = elsewhere / "base";
  const std::string up = "../../" + elsewhere.path().substr(elsewhere.path().rfind('/') + 1);
  struct LinkAt {
    const char* at;  // under the drive
    std::string target;
    bool other_user;  // made another user's (only root can)
  };
  struct Case {
    const char* what;
    std::vector<LinkAt> links;
    const char* name;   // opened for reading
    const char* bytes;  // what it reads
    int error;
  } cases[] = {
      {"a trusted link to a file elsewhere",
       {{"pb/messages.pb", base + "/Messages.PB", false}},
       "C:\\PB\\MESSAGES.PB",
       "areas",
       0},
      {"a trusted link to a directory elsewhere, looked into without regard to case",
       {{"pb/base", base, false}},
       "C:\\PB\\BASE\\messages.pb",
       "areas",
       0},
      {"a relative link climbing out of the drive",
       {{"pb/up", up + "/base", false}},
       "C:\\PB\\UP\\MESSAGES.PB",
       "areas",
       0},
      {"a link to a link",
       {{"pb/base", base, false}, {"pb/chain", "base", false}},
       "C:\\PB\\CHAIN\\Messages.PB",
       "areas",
       0},
      {"a link to nothing",
       {{"pb/echotoss.log", "nowhere", false}},
       "C:\\PB\\ECHOTOSS.LOG",
       "",
       53},
      {"a loop", {{"pb/loop", "loop", false}}, "C:\\PB\\LOOP\\X", "", 76},
      {"another user's link to a file",
       {{"pb/echotoss.log", drive / "pb/config.pro", true}},
       "C:\\PB\\ECHOTOSS.LOG",
       "",
       75},
      {"another user's link on the way",
       {{"pb/jam2", drive / "pb", true}},
       "C:\\PB\\JAM2\\CONFIG.PRO",
       "",
       75},
      {"a trusted link to another user's link",
       {{"pb/jam2", drive / "pb", true}, {"pb/via", "jam2", false}},
       "C:\\PB\\VIA\\CONFIG.PRO",
       "",
       75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool needs_root =
        std::any_of(c.links.begin(), c.links.end(), [](const LinkAt& l) { return l.other_user; });
    if (needs_root && !root) continue;
    for (const LinkAt& l : c.links) {
      ASSERT_EQ(symlink(l.target.c_str(), (drive / l.at).c_str()), 0);
      if (l.other_user) {
        ASSERT_EQ(lchown((drive / l.at).c_str(), kOtherUser, kOtherUser), 0);
      }
    }
    std::string bytes;
    EXPECT_EQ(ErrorOf([&] { bytes = Read(c.name); }), c.error);
    EXPECT_EQ(bytes, c.bytes);
    if (c.error == 75) {
      ASSERT_TRUE(host.Names().LastRefusal().has_value());
      EXPECT_EQ(host.Names().LastRefusal()->owner, kOtherUser);
    }
    for (const LinkAt& l : c.links) unlink((drive / l.at).c_str());
  }
}

// A file made anew goes where the walk ended, never through a name put there meanwhile,
// and a file with a second name is not written or deleted.
TEST_F(WalkTest, CreatesOnlyWhereNothingIsAndTouchesNoFileWithTwoNames) {
  Handle h = host.Open("C:\\PB\\JAM\\echomail.jam", Access::kWrite, IfMissing::kCreate);
  host.Close(h);
  EXPECT_TRUE(Exists(drive / "pb/jam/echomail.jam"));
  WriteFile(elsewhere / "victim", "victim");
  ASSERT_EQ(link((elsewhere / "victim").c_str(), (drive / "pb/TRUVO.LOG").c_str()), 0);
  for (Access access : {Access::kWrite, Access::kReadWrite, Access::kAppend, Access::kRead}) {
    EXPECT_EQ(ErrorOf([&] { host.Open("C:\\PB\\TRUVO.LOG", access, IfMissing::kCreate); }), 75);
  }
  EXPECT_EQ(ErrorOf([&] { host.Delete("C:\\PB\\TRUVO.LOG", kNoHandle); }), 75);
  EXPECT_EQ(ReadFile(elsewhere / "victim"), "victim");
  EXPECT_TRUE(Exists(drive / "pb/TRUVO.LOG"));
  // Nothing is made through a link that leads to nothing, even one of this user's.
  ASSERT_EQ(symlink((elsewhere / "made").c_str(), (drive / "pb/truvo.err").c_str()), 0);
  EXPECT_EQ(ErrorOf([&] { host.Open("C:\\PB\\TRUVO.ERR", Access::kAppend, IfMissing::kCreate); }),
            53);
  EXPECT_EQ(ErrorOf([&] {
              checking.CheckOpen("C:\\PB\\TRUVO.ERR", Access::kAppend, IfMissing::kCreate, false,
                                 {});
            }),
            53);
  EXPECT_FALSE(Exists(elsewhere / "made"));
}

// A trusted link is deleted as a name: what it points to stays.
TEST_F(WalkTest, DeletingALinkRemovesTheLinkOnly) {
  WriteFile(elsewhere / "toss", "ONE\r\n");
  ASSERT_EQ(symlink((elsewhere / "toss").c_str(), (drive / "pb/echotoss.log").c_str()), 0);
  Handle h = host.Open("C:\\PB\\ECHOTOSS.LOG", Access::kRead, IfMissing::kFail);
  EXPECT_TRUE(host.Delete("C:\\PB\\ECHOTOSS.LOG", h));
  host.Close(h);
  EXPECT_FALSE(Exists(drive / "pb/echotoss.log"));
  EXPECT_EQ(ReadFile(elsewhere / "toss"), "ONE\r\n");
}

TEST(Printable, EveryByteOutsidePrintableAsciiIsEscaped) {
  struct Case {
    std::string bytes;
    const char* shown;
  } cases[] = {
      {"C:\\PB\\echomail.jam", "C:\\PB\\echomail.jam"},
      {"a\nb\rc", "a\\x0Ab\\x0Dc"},
      {"\x1B[2J", "\\x1B[2J"},
      {std::string("\0\x1F\x20\x7E\x7F\x80\xFF", 7), "\\x00\\x1F ~\\x7F\\x80\\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.bytes), c.shown);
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

}  // namespace
}  // namespace truvo::platform
