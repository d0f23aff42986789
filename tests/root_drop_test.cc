// A run by root acts as the board's owner: what it creates is theirs, it works with the
// groups their password entry gives, it refuses a directory of root's that others may
// write, and a board that root owns all the way down stays a root run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <iostream>

#include "root_scene.h"
#include "testing/board.h"
#include "testing/json.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;
using namespace truvo::testing::root_scene;

struct Owner {
  uid_t uid;
  gid_t gid;
  bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& o) { return out << o.uid << ":" << o.gid; }

Owner OwnerOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {9999, 9999};
  return {st.st_uid, st.st_gid};
}

gid_t NobodysGroup() {
  const passwd* entry = getpwuid(kBoardUser);
  return entry != nullptr ? entry->pw_gid : kBoardUser;
}

// Everything a run by root makes on the board is the board's own user's: the board can
// read and rotate its log, and the user's quota holds what the run writes.
TEST(RootDrop, WhatARunByRootCreatesBelongsToTheBoardsOwner) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  const Owner board_user{kBoardUser, NobodysGroup()};
  Scene scene;
  const Scene::Places elsewhere = scene.Elsewhere();
  ProcessResult r = scene.Run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.system_log.empty());
  EXPECT_EQ(ReadIfThere(scene.board.Jam()), kExported);
  EXPECT_EQ(OwnerOf(scene.board.Jam()), board_user);
  EXPECT_EQ(OwnerOf(scene.board.RunLog()), board_user);
  // No mail: the board's truvo.err entry, in the current directory, is theirs too.
  ProcessResult again = scene.Run();
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(ReadIfThere(scene.board.ErrorLog(), "").ends_with("\r\nError: File Not Found\r\n"));
  EXPECT_EQ(OwnerOf(scene.board.ErrorLog()), board_user);
  EXPECT_EQ(scene.Elsewhere(), elsewhere);
}

// A caller that leaves SIGCHLD ignored (so that children are never waited for) changes
// nothing: the drop still learns what the password database says.
TEST(RootDrop, ACallerIgnoringChildrenChangesNothing) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  ProcessResult r = scene.Run(TRUVO_BINARY, {.children_ignored = true});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.system_log.empty());
  EXPECT_EQ(ReadIfThere(scene.board.Jam()), kExported);
  EXPECT_EQ(OwnerOf(scene.board.RunLog()).uid, kBoardUser);
}

// Where the board's owner may not write truvo.err, neither may the run; it says so as
// for any truvo.err it cannot write.
TEST(RootDrop, ATruvoErrTheOwnerMayNotWriteIsReportedAndNotWritten) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  unlink(scene.board.Pb("echotoss.log").c_str());
  MakeDirectory(scene.other / "cwd");
  ProcessResult r = RunProcess(TRUVO_BINARY, {}, {"PROBOARD=C:\\PB", "DOSDRIVE_C=" + scene.drive},
                               scene.other / "cwd");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(Exists(scene.other / "cwd/truvo.err"));
  const std::vector<std::string> lines = TextsOf(r.system_log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("error 75 ")) << lines[0];
  EXPECT_NE(lines[0].find("truvo.err"), std::string::npos) << lines[0];
}

// A directory of root's on the way to the board that someone besides root and the board's
// user may write (others, group 0) could be changed under the run: a run by root does not
// work through it. A sticky one keeps what is in it its owners'.
TEST(RootDrop, ADirectoryOfRootsThatOthersMayWriteIsRefused) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    gid_t group;
    mode_t mode;
    const char* why;  // refused, for this; nullptr: exported
    const char* fix;
  } cases[] = {
      {"writable by all", 0, 0777, "others may write it", "chmod o-w"},
      {"writable by root's group", 0, 0775,
       "group 0 may write it, which any process may have (in a container, any uid)", "chmod g-w"},
      {"sticky and writable by all, as /tmp", 0, 01777, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    ASSERT_EQ(chown(scene.board.dir.path().c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(scene.board.dir.path().c_str(), c.mode), 0);
    const auto before = Snapshot(scene.board.dir.path());
    ProcessResult check = scene.Run(TRUVO_CHECK_BINARY);
    ProcessResult r = scene.Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = TextsOf(r.system_log);
    if (c.why == nullptr) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      EXPECT_EQ(ReadIfThere(scene.board.Jam()), kExported);
      EXPECT_EQ(OwnerOf(scene.board.RunLog()).uid, kBoardUser);
      continue;
    }
    EXPECT_EQ(Snapshot(scene.board.dir.path()), before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("error 75 ")) << lines[0];
    EXPECT_NE(check.out.find("Refused         " + scene.board.dir.path() +
                             " (owner root (uid 0)): " + c.why),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find(std::string("Fix             ") + c.fix), std::string::npos)
        << check.out;
  }
}

// What a run by root is asked to do but the board's owner may not (create echomail.jam in
// an export directory of root's) fails as that user would, and truvo-check, acting as
// that user too, names the directory and whom to give it.
TEST(RootDrop, AnExportDirectoryOfRootsIsNamedWithTheUserToGiveItTo) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  ASSERT_EQ(lchown(scene.board.Pb("jam").c_str(), 0, 0), 0);
  ProcessResult json =
      RunProcess(TRUVO_CHECK_BINARY, {"--json"}, {"PROBOARD=C:\\PB", "DOSDRIVE_C=" + scene.drive},
                 scene.board.dir / "cwd");
  const Json report = ParseJson(json.out);
  ASSERT_FALSE(report["acts_as"].IsNull()) << json.out;
  EXPECT_EQ(report["acts_as"]["uid"].Num(), kBoardUser);
  EXPECT_EQ(report["acts_as"]["name"].Str(), "nobody");
  EXPECT_EQ(report["acts_as"]["owner_of"].Str(), scene.board.dir / "pb");
  const Json& error = report["error"];
  ASSERT_FALSE(error.IsNull()) << json.out;
  EXPECT_EQ(error["number"].Num(), 75);
  EXPECT_EQ(error["file"].Str(), "C:\\PB\\JAM\\echomail.jam");
  EXPECT_EQ(error["diagnosis"]["at"].Str(), scene.board.Pb("jam"));
  EXPECT_NE(error["diagnosis"]["fix"].Str().find("uid 65534"), std::string::npos) << json.out;
  ProcessResult r = scene.Run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(Exists(scene.board.Jam()));
  EXPECT_EQ(ReadIfThere(scene.board.Pb("echotoss.log")), "ONE\r\n");
  EXPECT_EQ(TextsOf(r.system_log),
            std::vector<std::string>{"error 75 (path/file access error), file "
                                     "C:\\PB\\JAM\\echomail.jam, home directory C:\\PB\\"});
}

// Root's board, root's all the way down: the run stays root's, as does what it creates.
TEST(RootDrop, ABoardRootOwnsAllTheWayDownStaysARootRun) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  ProcessResult check = RunProcess(TRUVO_CHECK_BINARY, {}, board.Environment(), board.dir / "cwd");
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_EQ(check.out.find("Acts as"), std::string::npos) << check.out;
  ProcessResult r = RunProcess(TRUVO_BINARY, {}, board.Environment(), board.dir / "cwd");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadIfThere(board.Jam()), kExported);
  EXPECT_EQ(OwnerOf(board.RunLog()), (Owner{0, 0}));
}

// The groups of the board's owner are those its password entry gives (here a database of
// the test's, mounted over the host's in the run's own namespace only): an export
// directory that only their group "sysops" may write is written, and only then.
TEST(RootDrop, TheRunHasTheGroupsOfTheOwnersPasswordEntry) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  constexpr uid_t kBbs = 4242;
  constexpr gid_t kBbsGroup = 4242, kSysops = 4343;
  struct Case {
    const char* what;
    const char* group_file;
    bool exported;
  } cases[] = {
      {"bbs is in sysops", "bbs:x:4242:\nsysops:x:4343:bbs\n", true},
      {"bbs is not in sysops", "bbs:x:4242:\nsysops:x:4343:\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    ASSERT_EQ(chmod(board.dir.path().c_str(), 0755), 0);
    for (const char* name : {"pb", "cwd", "pb/config.pro", "pb/messages.pb", "pb/echotoss.log"}) {
      ASSERT_EQ(lchown((board.dir / name).c_str(), kBbs, kBbsGroup), 0);
    }
    ASSERT_EQ(chown(board.Pb("jam").c_str(), 0, kSysops), 0);
    ASSERT_EQ(chmod(board.Pb("jam").c_str(), 0770), 0);
    TempDir etc;
    ASSERT_EQ(chmod(etc.path().c_str(), 0755), 0);
    WriteFile(etc / "passwd",
              "root:x:0:0:root:/root:/bin/sh\nbbs:x:4242:4242:BBS:/nonexistent:/bin/false\n");
    WriteFile(etc / "group", std::string("root:x:0:\n") + c.group_file);
    ProcessResult r = RunProcess(
        TRUVO_BINARY, {}, board.Environment(), board.dir / "cwd",
        {.mounted_over = {{etc / "passwd", "/etc/passwd"}, {etc / "group", "/etc/group"}}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (c.exported) {
      EXPECT_TRUE(r.system_log.empty());
      EXPECT_EQ(ReadIfThere(board.Jam()), kExported);
      EXPECT_EQ(OwnerOf(board.Jam()), (Owner{kBbs, kBbsGroup}));
      EXPECT_EQ(OwnerOf(board.RunLog()), (Owner{kBbs, kBbsGroup}));
    } else {
      EXPECT_FALSE(Exists(board.Jam()));
      EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "ONE\r\n");
    }
  }
}

// An owner without a password entry: no supplementary groups, the directory's group.
TEST(RootDrop, AnOwnerWithoutAnEntryHasTheDirectorysGroupAlone) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  uid_t unlisted = 47000;
  while (getpwuid(unlisted) != nullptr) ++unlisted;
  Board board;
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  ASSERT_EQ(chmod(board.dir.path().c_str(), 0755), 0);
  for (const char* name :
       {"pb", "pb/jam", "cwd", "pb/config.pro", "pb/messages.pb", "pb/echotoss.log"}) {
    ASSERT_EQ(lchown((board.dir / name).c_str(), unlisted, 4711), 0);
  }
  ProcessResult check = RunProcess(TRUVO_CHECK_BINARY, {}, board.Environment(), board.dir / "cwd");
  EXPECT_NE(check.out.find("Acts as         a user without a password entry (uid " +
                           std::to_string(unlisted) + "), owner of " +
                           board.Pb("").substr(0, board.Pb("").size() - 1)),
            std::string::npos)
      << check.out;
  ProcessResult r = RunProcess(TRUVO_BINARY, {}, board.Environment(), board.dir / "cwd");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadIfThere(board.Jam()), kExported);
  EXPECT_EQ(OwnerOf(board.RunLog()), (Owner{unlisted, 4711}));
}

// Memory running out at any of the allocations of a run by root (its own, its libraries',
// the password lookup's) ends it as a failed run: exit 0, nothing outside the board
// touched, nothing on it root's, the toss log exported whole or still waiting.
TEST(RootDrop, AnAllocationFailingAnywhereEndsTheRunWithExitZero) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
#endif
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  int failed = 0;
  for (int allocation = 0;; ++allocation) {
    SCOPED_TRACE(allocation);
    Scene scene;
    const Scene::Places elsewhere = scene.Elsewhere();
    ProcessResult r = RunProcess(TRUVO_BINARY, {},
                                 {"PROBOARD=C:\\PB", "DOSDRIVE_C=" + scene.drive,
                                  "LD_PRELOAD=" TRUVO_FAILING_ALLOCATION_LIBRARY,
                                  "TRUVO_FAILING_ALLOCATION=" + std::to_string(allocation)},
                                 scene.board.dir / "cwd");
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(scene.Elsewhere(), elsewhere);
    for (const auto& [path, bytes] : Snapshot(scene.board.dir.path())) {
      EXPECT_EQ(OwnerOf(scene.board.dir / path).uid, kBoardUser) << path;
    }
    if (!Exists(scene.board.Pb("echotoss.log"))) {
      EXPECT_EQ(ReadFile(scene.board.Jam()), kExported);
    }
    if (r.err.find("allocation failed") == std::string::npos) break;
    ++failed;
    if (::testing::Test::HasFailure() || allocation == 100000) break;
  }
  std::cout << failed << " allocations failed in turn\n";
  EXPECT_GT(failed, 50) << "the run made fewer allocations than it takes to load";
}

// The board's user makes the drive's directory a link into a mount namespace of their own
// (through /proc/PID/root), where a root-only file is mounted over TRUVO.LOG: a link's
// target is walked as its bytes say, from this host's "/", as that user; the root-only file
// stays as it was.
TEST(RootDrop, ADriveLinkedIntoAnotherMountNamespaceReachesNoRootOnlyFile) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  TempDir shared;
  ASSERT_EQ(chmod(shared.path().c_str(), 0755), 0);
  const std::string sysop = shared / "sysop.dat";
  WriteFile(sysop, kVictim);
  ASSERT_EQ(chmod(sysop.c_str(), 0600), 0);
  WriteFile(scene.board.RunLog(), "");
  Own(scene.board.RunLog());
  const std::string ready = scene.board.dir / "cwd/ready";
  StartedProcess holder = StartProcess(
      "/usr/bin/unshare",
      {"-Urm", "sh", "-c",
       "mount --bind " + sysop + " " + scene.board.RunLog() + " && : > " + ready + " && sleep 60"},
      {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, scene.board.dir / "cwd", {.user = kBoardUser});
  for (int look = 0; look < 500 && !Exists(ready); ++look) usleep(10'000);
  if (!Exists(ready)) {
    WaitProcess(holder, 0);
    GTEST_SKIP() << "the board's user cannot make a user namespace here";
  }
  MakeDirectory(scene.board.dir / "home");
  Own(scene.board.dir / "home");
  scene.Link("/proc/" + std::to_string(holder.pid) + "/root" + scene.board.dir.path(),
             scene.board.dir / "home/drive_c");
  scene.drive = scene.board.dir / "home/drive_c";
  const Scene::Places elsewhere = scene.Elsewhere();
  ProcessResult r = scene.Run();
  WaitProcess(holder, 0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(sysop), kVictim);
  EXPECT_EQ(Snapshot(shared.path()).size(), 1u);
  EXPECT_EQ(scene.Elsewhere(), elsewhere);
}

}  // namespace

// A board of root's whose config.pro the board's user may write: what it names is theirs
// to choose, so the run becomes them before reading it, and a directory they may not
// write (root's own, on a board without drives) stays as it was.
TEST(RootDrop, AConfigProOfTheBoardsUserMakesTheRunTheirs) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  scene.WithoutDrives();
  for (const char* name : {"pb", "pb/jam", "cwd", "pb/messages.pb", "pb/echotoss.log"}) {
    ASSERT_EQ(lchown((scene.board.dir / name).c_str(), 0, 0), 0) << name;
  }
  WriteFile(scene.outside / "echomail.jam", kVictim);
  WriteFile(scene.board.Pb("config.pro"), ConfigRecord(scene.outside.path()));
  Own(scene.board.Pb("config.pro"));
  const Scene::Places elsewhere = scene.Elsewhere();
  ProcessResult r =
      RunProcess(TRUVO_BINARY, {}, {"PROBOARD=" + scene.proboard}, scene.board.dir / "cwd");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(scene.Elsewhere(), elsewhere);
  EXPECT_EQ(ReadIfThere(scene.board.Pb("echotoss.log")), "ONE\r\n");
  ASSERT_EQ(r.system_log.size(), 1u);
  EXPECT_TRUE(TextsOf(r.system_log)[0].starts_with("error 75 ")) << TextsOf(r.system_log)[0];
  ProcessResult check = RunProcess(TRUVO_CHECK_BINARY, {"--json"}, {"PROBOARD=" + scene.proboard},
                                   scene.board.dir / "cwd");
  const Json report = ParseJson(check.out);
  ASSERT_FALSE(report["acts_as"].IsNull()) << check.out;
  EXPECT_EQ(report["acts_as"]["uid"].Num(), kBoardUser);
  EXPECT_EQ(report["acts_as"]["owner_of"].Str(), scene.board.Pb("config.pro"));
  EXPECT_FALSE(report["error"].IsNull()) << check.out;
}
