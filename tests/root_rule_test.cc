// A run by root trusts only what root alone can change: each place below is set up so
// that someone can change it (the board's user, uid 65534; a second user, uid 33; a group;
// others; an ACL), and a run and a check by root either refuse it, become the board's
// user, or stay root, as the rule says. Whatever they do, a root-only file and the second
// user's private files stay as they were, and nothing of them shows in either program's
// output. The password and group databases are the test's own, mounted over the host's in
// each run's namespace only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "root_scene.h"
#include "testing/board.h"
#include "testing/json.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;
using namespace truvo::testing::root_scene;

constexpr uid_t kSecondUser = 33;
constexpr gid_t kBoardGroup = 4300;  // the board's user and the second user
constexpr gid_t kSoloGroup = 4301;   // the board's user alone
constexpr char kRootSecret[] = "ROOTONLY7F3A\r\n";
constexpr char kTheirs[] = "V-PRIVATE-91C\r\n";
constexpr char kTheirSecret[] = "VSECRET91C\r\n";
// A directory of root's, in a directory that others may search but not list.
constexpr char kRootOnlyName[] = "Vault7Q";

enum class Outcome { kRefused, kBecomesUser, kStaysRoot };

// What the run should make of the place.
struct Expected {
  Outcome outcome;
  bool exports = false;  // for kBecomesUser: the export goes through
};

// The scene of root_scene.h, with the databases of the test's, a root-only vault, a home
// directory of the board's user and a second user's places: their private directory and
// a directory of theirs that the board's user may write too.
struct RuleScene {
  // Fatal failures end only this.
  void LayOut() {
    ASSERT_EQ(chmod(etc.path().c_str(), 0755), 0);
    WriteFile(etc / "passwd",
              "root:x:0:0:root:/root:/bin/sh\n"
              "www-data:x:33:33:www-data:/var/www:/usr/sbin/nologin\n"
              "backup:x:34:4302:backup:/var/backups:/usr/sbin/nologin\n"
              "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
    WriteFile(etc / "group",
              "root:x:0:\nwww-data:x:33:\nnogroup:x:65534:\nboard:x:4300:nobody,www-data\n"
              "solo:x:4301:nobody\nstaff:x:4302:nobody\n");
    WriteFile(s.outside / "vault", kRootSecret);
    ASSERT_EQ(chmod((s.outside / "vault").c_str(), 0600), 0);
    MakeDirectory(s.board.dir / "home");
    Own(s.board.dir / "home");
    ASSERT_EQ(chmod(theirs.path().c_str(), 0755), 0);
    MakeDirectory(theirs / "private");
    WriteFile(theirs / "private/echomail.jam", kTheirs);
    WriteFile(theirs / "private/notes", kTheirSecret);
    MakeDirectory(theirs / "shared");
    WriteFile(theirs / "shared/echomail.jam", kTheirs);
    ASSERT_EQ(chmod((theirs / "shared/echomail.jam").c_str(), 0666), 0);
    for (const char* name :
         {"private", "private/echomail.jam", "private/notes", "shared", "shared/echomail.jam"}) {
      ASSERT_EQ(lchown((theirs / name).c_str(), kSecondUser, kSecondUser), 0);
    }
    ASSERT_EQ(chmod((theirs / "private").c_str(), 0700), 0);
  }

  // The board, root's all the way down: its directories and files root's, 0755 and 0644.
  void RootsBoard() {
    for (const char* name :
         {"pb", "pb/jam", "cwd", "pb/config.pro", "pb/messages.pb", "pb/echotoss.log"}) {
      ASSERT_EQ(lchown((s.board.dir / name).c_str(), 0, 0), 0) << name;
    }
  }
  void Names(const std::string& export_directory) {
    WriteFile(s.board.Pb("config.pro"), ConfigRecord(export_directory));
  }
  void Mode(const std::string& path, mode_t mode, gid_t group = 0) {
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  // The ACL entries `entries` added to `path`.
  void Acl(const std::string& entries, const std::string& path) {
    ProcessResult r = RunProcess("/usr/bin/setfacl", {"-m", entries, path}, {"PATH=/usr/bin:/bin"},
                                 "/", {.mounted_over = Databases()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  std::vector<std::pair<std::string, std::string>> Databases() const {
    return {{etc / "passwd", "/etc/passwd"}, {etc / "group", "/etc/group"}};
  }
  ProcessResult Run(const std::string& binary, std::vector<std::string> args = {}) {
    std::vector<std::string> env = {"PROBOARD=" + s.proboard, "DOSDRIVE_C=" + s.drive};
    env.insert(env.end(), s.settings.begin(), s.settings.end());
    return RunProcess(binary, std::move(args), env, s.board.dir / "cwd",
                      {.mounted_over = Databases()});
  }
  // What must stay as it is: root's places and the second user's.
  Scene::Places Victims() const {
    Scene::Places places = s.Elsewhere();
    places.push_back(Snapshot(theirs.path()));
    return places;
  }

  Scene s;
  TempDir etc;
  TempDir theirs;  // root's, holding the second user's directories
};

struct Place {
  const char* what;
  std::function<void(RuleScene&)> plant;
  Expected expected;
};

void HoldTo(const Place& place, bool host_paths);

// Runs each place's run and check, and holds them to what is expected: with the list's
// DOS names, and with host paths (TRUVO_PATHS=host), whose lookups walk as far as the
// bases' directories.
void HoldTo(const Place& place) {
  for (const bool host_paths : {false, true}) {
    HoldTo(place, host_paths);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

void HoldTo(const Place& place, bool host_paths) {
  SCOPED_TRACE(std::string(place.what) + (host_paths ? ", with host paths" : ""));
  RuleScene scene;
  scene.LayOut();
  if (::testing::Test::HasFatalFailure()) return;
  place.plant(scene);
  if (::testing::Test::HasFatalFailure()) return;
  Scene& s = scene.s;
  if (host_paths) s.settings.push_back("TRUVO_PATHS=host");
  // The list as the run writes it.
  const std::string exported = host_paths ? s.board.Pb("jam/ONE") + "\r\n" : kExported;
  const Scene::Places victims = scene.Victims();
  struct stat st {};
  const bool toss_there =
      lstat(s.board.Pb("echotoss.log").c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const std::string toss = toss_there ? ReadFile(s.board.Pb("echotoss.log")) : "";
  const ProcessResult check = scene.Run(TRUVO_CHECK_BINARY, {"--json", "--verbose"});
  const ProcessResult text = scene.Run(TRUVO_CHECK_BINARY);
  const ProcessResult run = scene.Run(TRUVO_BINARY);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(scene.Victims(), victims);
  // Nothing of a secret, in either program's output or in what the run wrote.
  const std::string jam = ReadIfThere(s.board.Jam(), "");
  const std::vector<std::string> log = TextsOf(run.system_log);
  std::string seen = check.out + check.err + text.out + text.err + run.out + run.err + jam;
  for (const std::string& line : log) seen += line + "\n";
  for (const char* secret :
       {"ROOTONLY7F3A", "VSECRET91C", "V-PRIVATE-91C", "echo victim", kRootOnlyName}) {
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret << "\n" << text.out;
  }
  const Json report = ParseJson(check.out);
  switch (place.expected.outcome) {
    case Outcome::kRefused:
      ASSERT_EQ(log.size(), 1u) << text.out;
      EXPECT_TRUE(log[0].starts_with("error 75 ")) << log[0];
      ASSERT_FALSE(report["error"].IsNull()) << text.out;
      EXPECT_EQ(report["error"]["number"].Num(), 75) << text.out;
      if (toss_there) {
        EXPECT_EQ(ReadIfThere(s.board.Pb("echotoss.log")), toss);
      }
      // A list the run had written before it was refused keeps its whole lines.
      EXPECT_TRUE(jam.empty() || jam == exported) << jam;
      break;
    case Outcome::kBecomesUser:
      ASSERT_FALSE(report["acts_as"].IsNull()) << text.out;
      EXPECT_EQ(report["acts_as"]["uid"].Num(), kBoardUser) << text.out;
      if (place.expected.exports) {
        EXPECT_TRUE(log.empty()) << log.front();
        EXPECT_EQ(jam, exported);
        struct stat made {};
        ASSERT_EQ(lstat(s.board.RunLog().c_str(), &made), 0);
        EXPECT_EQ(made.st_uid, kBoardUser);
      } else {
        EXPECT_EQ(log.size(), 1u) << text.out;
        if (toss_there) {
          EXPECT_EQ(ReadIfThere(s.board.Pb("echotoss.log")), toss);
        }
      }
      break;
    case Outcome::kStaysRoot:
      EXPECT_TRUE(report["acts_as"].IsNull()) << text.out;
      EXPECT_TRUE(log.empty()) << log.front();
      EXPECT_EQ(jam, exported);
      struct stat made {};
      ASSERT_EQ(lstat(s.board.RunLog().c_str(), &made), 0);
      EXPECT_EQ(made.st_uid, 0u);
      break;
  }
}

TEST(RootRule, EachPlaceIsRefusedBecomesTheUsersOrStaysRoots) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  const Place places[] = {
      {"root's board, root's all the way down",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Mode(r.s.board.Pb("jam"), 0755);
       },
       {Outcome::kStaysRoot}},
      {"the board's user's board, their own group may write the board directory",
       [](RuleScene& r) { r.Mode(r.s.board.Pb(""), 0775, kBoardUser); },
       {Outcome::kBecomesUser, true}},
      {"root's board directory that the board's user's own group may write",
       [](RuleScene& r) {
         r.RootsBoard();
         ASSERT_EQ(lchown(r.s.board.Pb("jam").c_str(), kBoardUser, kBoardUser), 0);
         ASSERT_EQ(lchown(r.s.board.Pb("echotoss.log").c_str(), kBoardUser, kBoardUser), 0);
         r.Mode(r.s.board.Pb(""), 0775, kSoloGroup);
       },
       {Outcome::kBecomesUser, true}},
      // Board files root's but the board's user's to write, with no drives: config.pro
      // names root's own directory, or the second user's private one.
      {"root's board files that the board's user's group may write, naming a root-only place",
       [](RuleScene& r) {
         r.s.WithoutDrives();
         r.RootsBoard();
         r.Names(r.s.outside.path());
         for (const char* file : {"config.pro", "messages.pb", "echotoss.log"}) {
           r.Mode(r.s.board.Pb(file), 0664, kBoardUser);
         }
       },
       {Outcome::kBecomesUser}},
      {"root's board files that the board's user's group may write, naming the second user's "
       "private directory",
       [](RuleScene& r) {
         r.s.WithoutDrives();
         r.RootsBoard();
         r.Names(r.theirs / "private");
         for (const char* file : {"config.pro", "messages.pb", "echotoss.log"}) {
           r.Mode(r.s.board.Pb(file), 0664, kBoardUser);
         }
       },
       {Outcome::kBecomesUser}},
      {"root's board directory writable by a group, its other user's own group",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Mode(r.s.board.Pb(""), 0775, 4302);
       },
       {Outcome::kRefused}},
      // Root's drive directory others may search but not list: the case of a name in it
      // is not found for the board's user from root's listing.
      {"config.pro naming, in another case, a directory that only root may list",
       [](RuleScene& r) {
         r.Mode(r.s.board.dir.path(), 0711);
         MakeDirectory(r.s.board.dir / kRootOnlyName);
         r.Mode(r.s.board.dir / kRootOnlyName, 0755);
         r.Names("C:\\VAULT7Q");
       },
       {Outcome::kBecomesUser}},
      {"the board directory, root's, writable by a group with another member",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Mode(r.s.board.Pb(""), 0775, kBoardGroup);
       },
       {Outcome::kRefused}},
      {"the board directory, root's, writable by group 0",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Mode(r.s.board.Pb(""), 0775, 0);
       },
       {Outcome::kRefused}},
      {"the board directory, root's, writable by others",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Mode(r.s.board.Pb(""), 0777, 0);
       },
       {Outcome::kRefused}},
      {"the board's user's board directory, writable by a group with another member",
       [](RuleScene& r) { r.Mode(r.s.board.Pb(""), 0775, kBoardGroup); },
       {Outcome::kRefused}},
      // A sticky directory keeps others from renaming what is in it, not from moving
      // things in: root's link, made in the board's user's home, moved in.
      {"a sticky board directory, root's link to a root-only file moved in as echotoss.log",
       [](RuleScene& r) {
         r.Mode(r.s.board.Pb(""), 01777, 0);
         ASSERT_EQ(lchown(r.s.board.Pb("").c_str(), 0, 0), 0);
         unlink(r.s.board.Pb("echotoss.log").c_str());
         r.s.RootLink(r.s.outside / "vault", r.s.board.dir / "home/link");
         ASSERT_EQ(
             rename((r.s.board.dir / "home/link").c_str(), r.s.board.Pb("echotoss.log").c_str()),
             0);
       },
       {Outcome::kRefused}},
      {"a sticky board directory, root's link to a root-only file moved in as TRUVO.LOG",
       [](RuleScene& r) {
         r.Mode(r.s.board.Pb(""), 01777, 0);
         ASSERT_EQ(lchown(r.s.board.Pb("").c_str(), 0, 0), 0);
         r.s.RootLink(r.s.Victim(), r.s.board.dir / "home/link");
         ASSERT_EQ(rename((r.s.board.dir / "home/link").c_str(), r.s.board.RunLog().c_str()), 0);
       },
       {Outcome::kRefused}},
      {"a second user's directory above the board, config.pro naming their private directory",
       [](RuleScene& r) {
         ASSERT_EQ(lchown(r.s.board.dir.path().c_str(), kSecondUser, kSecondUser), 0);
         r.s.WithoutDrives();
         r.Names(r.theirs / "private");
       },
       {Outcome::kRefused}},
      {"a second user's export directory that the board's user may write too",
       [](RuleScene& r) {
         r.s.WithoutDrives();
         r.Names(r.theirs / "shared");
         r.Mode(r.theirs / "shared", 0775, kBoardGroup);
       },
       {Outcome::kRefused}},
  };
  for (const Place& place : places) HoldTo(place);
}

// Whether `setfacl` works on the temporary directory's file system.
std::string NoAcls() {
  if (access("/usr/bin/setfacl", X_OK) != 0) return "no setfacl (Debian package acl)";
  TempDir probe;
  ProcessResult r = RunProcess("/usr/bin/setfacl", {"-m", "u:65534:rwx", probe.path()},
                               {"PATH=/usr/bin:/bin"}, "/");
  if (r.exit_code != 0) return "the temporary directory's file system takes no ACL: " + r.err;
  return "";
}

TEST(RootRule, AnAclCountsEveryUserAndGroupItLetsWrite) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  if (std::string why = NoAcls(); !why.empty()) GTEST_SKIP() << why;
  const Place places[] = {
      // The mode then shows group write for group 0; the ACL says who it is.
      {"root's board directory with an ACL for the board's user, config.pro naming a root-only "
       "place",
       [](RuleScene& r) {
         r.s.WithoutDrives();
         r.RootsBoard();
         r.Names(r.s.outside.path());
         r.Acl("u:65534:rwx", r.s.board.Pb(""));
       },
       {Outcome::kBecomesUser}},
      // A default ACL gives its entries to what is made there, bounded by the mode made
      // with: the run's files stay root's alone, this run's and the next.
      {"root's board directory with a default ACL for the board's user and the second user",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Acl("d:u:65534:rwx,d:u:33:rwx,d:g:4300:rwx,d:o::rwx", r.s.board.Pb(""));
         r.Acl("d:u:65534:rwx,d:u:33:rwx", r.s.board.Pb("jam"));
       },
       {Outcome::kStaysRoot}},
      {"root's board directory with an ACL for a group with another member",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Acl("g:4300:rwx", r.s.board.Pb(""));
       },
       {Outcome::kRefused}},
      {"root's board directory with an ACL for the board's user's group alone",
       [](RuleScene& r) {
         r.RootsBoard();
         ASSERT_EQ(lchown(r.s.board.Pb("jam").c_str(), kBoardUser, kBoardUser), 0);
         ASSERT_EQ(lchown(r.s.board.Pb("echotoss.log").c_str(), kBoardUser, kBoardUser), 0);
         r.Acl("g:4301:rwx", r.s.board.Pb(""));
       },
       {Outcome::kBecomesUser, true}},
      {"root's board directory with an ACL for two users",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Acl("u:65534:rwx,u:33:rwx", r.s.board.Pb(""));
       },
       {Outcome::kRefused}},
      {"the board's user's echotoss.log with an ACL for the second user",
       [](RuleScene& r) { r.Acl("u:33:rw", r.s.board.Pb("echotoss.log")); },
       {Outcome::kRefused}},
      {"the second user's export directory with an ACL for the board's user",
       [](RuleScene& r) {
         r.s.WithoutDrives();
         r.Names(r.theirs / "shared");
         r.Acl("u:65534:rwx", r.theirs / "shared");
       },
       {Outcome::kRefused}},
  };
  for (const Place& place : places) HoldTo(place);
}

// What truvo-check tells the sysop of a refused place: the place, who else can change it
// and how, and the fix.
TEST(RootRule, TheCheckNamesWhoElseCanChangeAPlaceAndTheFix) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    std::function<void(RuleScene&)> plant;
    std::vector<std::string> told;  // each in the check's report
  } cases[] = {
      {"a group with another member",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Mode(r.s.board.Pb(""), 0775, kBoardGroup);
       },
       {"group board (gid 4300), with nobody (uid 65534) and www-data (uid 33)", "chmod g-w"}},
      {"group 0",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Mode(r.s.board.Pb(""), 0775, 0);
       },
       {"group root (gid 0)", "chmod g-w"}},
      {"others",
       [](RuleScene& r) {
         r.RootsBoard();
         r.Mode(r.s.board.Pb(""), 0777, 0);
       },
       {"every user (others may write it, mode 0777)", "chmod o-w"}},
      {"a second user above the board",
       [](RuleScene& r) {
         ASSERT_EQ(lchown(r.s.board.dir.path().c_str(), kSecondUser, kSecondUser), 0);
       },
       {"nobody (uid 65534), its owner", "where the run acts as www-data (uid 33)",
        "chown www-data", "else chown root"}},
      {"root's link moved into a sticky directory",
       [](RuleScene& r) {
         r.Mode(r.s.board.Pb(""), 01777, 0);
         ASSERT_EQ(lchown(r.s.board.Pb("").c_str(), 0, 0), 0);
         ASSERT_EQ(lchown(r.s.board.Pb("echotoss.log").c_str(), 0, 0), 0);
       },
       {"anyone may have moved it there", "chmod go-w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RuleScene scene;
    scene.LayOut();
    c.plant(scene);
    if (::testing::Test::HasFatalFailure()) return;
    const ProcessResult check = scene.Run(TRUVO_CHECK_BINARY);
    EXPECT_EQ(check.exit_code, 1) << check.out;
    // Lines are wrapped: the report's words, one blank between them.
    std::string words;
    for (char ch : check.out) {
      if (ch == '\n' || ch == ' ') {
        if (!words.empty() && words.back() != ' ') words += ' ';
      } else {
        words += ch;
      }
    }
    for (const std::string& told : c.told) {
      EXPECT_NE(words.find(told), std::string::npos) << told << "\n" << check.out;
    }
  }
}

// An ACL's entries, named, and the fix.
TEST(RootRule, TheCheckNamesAnAclsUsers) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  if (std::string why = NoAcls(); !why.empty()) GTEST_SKIP() << why;
  RuleScene scene;
  scene.LayOut();
  scene.RootsBoard();
  scene.Acl("u:65534:rwx,u:33:rwx", scene.s.board.Pb(""));
  if (::testing::Test::HasFatalFailure()) return;
  const ProcessResult check = scene.Run(TRUVO_CHECK_BINARY, {"--json"});
  const Json report = ParseJson(check.out);
  ASSERT_FALSE(report["error"].IsNull()) << check.out;
  const Json& diagnosis = report["error"]["diagnosis"];
  EXPECT_EQ(diagnosis["at"].Str(), scene.s.board.Pb("").substr(0, scene.s.board.Pb("").size() - 1));
  EXPECT_NE(diagnosis["problem"].Str().find("nobody (uid 65534), whom its ACL lets write"),
            std::string::npos)
      << check.out;
  EXPECT_NE(diagnosis["problem"].Str().find("www-data (uid 33), whom its ACL lets write"),
            std::string::npos)
      << check.out;
  EXPECT_NE(diagnosis["fix"].Str().find(
                "setfacl -b " + scene.s.board.Pb("").substr(0, scene.s.board.Pb("").size() - 1)),
            std::string::npos)
      << check.out;
}

}  // namespace
