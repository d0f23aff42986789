// Runs by root on a board that another user (uid 65534) owns and can write: nothing that
// user puts there (links, devices, FIFOs, hard links, a link swapped in during a run, a
// drive of theirs, a board without drives naming root's places) makes the run read or
// write anything outside the board.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "root_scene.h"
#include "testing/board.h"
#include "testing/run_process.h"

namespace {

using namespace truvo::testing;
using namespace truvo::testing::root_scene;

struct Attack {
  const char* what;
  std::function<void(Scene&)> plant;
  int error;  // in the run's system-log line; 0: the run exports
};

const Attack kAttacks[] = {
    {"TRUVO.LOG links to a root-only file", [](Scene& s) { s.Link(s.Victim(), s.board.RunLog()); },
     75},
    {"echomail.jam links to a root-only file", [](Scene& s) { s.Link(s.Victim(), s.board.Jam()); },
     75},
    {"the export directory links to a root-only directory",
     [](Scene& s) {
       rmdir(s.board.Pb("jam").c_str());
       s.Link(s.outside.path(), s.board.Pb("jam"));
     },
     75},
    {"the board directory is a link of the board's user",
     [](Scene& s) {
       ASSERT_EQ(rename(s.board.Pb("").c_str(), (s.board.dir / "real-pb").c_str()), 0);
       s.Link(s.board.dir / "real-pb", s.board.dir / "pb");
     },
     75},
    {"truvo.err links to a root-only file, no echotoss.log",
     [](Scene& s) {
       unlink(s.board.Pb("echotoss.log").c_str());
       s.Link(s.Victim(), s.board.ErrorLog());
     },
     75},
    {"echotoss.log links to a root-only secret",
     [](Scene& s) {
       unlink(s.board.Pb("echotoss.log").c_str());
       s.Link(s.Secret(), s.board.Pb("echotoss.log"));
     },
     75},
    {"messages.pb links to a root-only file",
     [](Scene& s) {
       unlink(s.board.Pb("messages.pb").c_str());
       s.Link(s.Victim(), s.board.Pb("messages.pb"));
     },
     75},
    {"config.pro links to a root-only file",
     [](Scene& s) {
       unlink(s.board.Pb("config.pro").c_str());
       s.Link(s.Victim(), s.board.Pb("config.pro"));
     },
     75},
    {"echotoss.log links to /dev/zero",
     [](Scene& s) {
       unlink(s.board.Pb("echotoss.log").c_str());
       s.Link("/dev/zero", s.board.Pb("echotoss.log"));
     },
     75},
    {"echotoss.log is a FIFO",
     [](Scene& s) {
       unlink(s.board.Pb("echotoss.log").c_str());
       ASSERT_EQ(mkfifo(s.board.Pb("echotoss.log").c_str(), 0666), 0);
       Own(s.board.Pb("echotoss.log"));
     },
     75},
    {"TRUVO.LOG is a FIFO",
     [](Scene& s) {
       ASSERT_EQ(mkfifo(s.board.RunLog().c_str(), 0666), 0);
       Own(s.board.RunLog());
     },
     75},
    {"a leftover TRUVO.TOS links to a root-only secret",
     [](Scene& s) { s.Link(s.Secret(), s.board.Pb("TRUVO.TOS")); }, 75},
    {"a leftover TRUVO.TOS is a FIFO",
     [](Scene& s) {
       ASSERT_EQ(mkfifo(s.board.Pb("TRUVO.TOS").c_str(), 0666), 0);
       Own(s.board.Pb("TRUVO.TOS"));
     },
     75},
    {"a leftover TRUVO.TOS is a hard link to a root-only secret",
     [](Scene& s) { ASSERT_EQ(link(s.Secret().c_str(), s.board.Pb("TRUVO.TOS").c_str()), 0); }, 75},
    {"TRUVO.LCK links to a root-only file",
     [](Scene& s) { s.Link(s.Victim(), s.board.Pb("TRUVO.LCK")); }, 75},
    {"TRUVO.LCK is root's link to a root-only file",
     [](Scene& s) { s.RootLink(s.Victim(), s.board.Pb("TRUVO.LCK")); }, 75},
    {"TRUVO.LCK is a FIFO",
     [](Scene& s) {
       ASSERT_EQ(mkfifo(s.board.Pb("TRUVO.LCK").c_str(), 0666), 0);
       Own(s.board.Pb("TRUVO.LCK"));
     },
     75},
    {"TRUVO.LCK is a hard link to a root-only file",
     [](Scene& s) { ASSERT_EQ(link(s.Victim().c_str(), s.board.Pb("TRUVO.LCK").c_str()), 0); }, 75},
    {"echomail.jam is a hard link to a root-only file",
     [](Scene& s) { ASSERT_EQ(link(s.Victim().c_str(), s.board.Jam().c_str()), 0); }, 75},
    {"echotoss.log is a hard link to a root-only secret",
     [](Scene& s) {
       unlink(s.board.Pb("echotoss.log").c_str());
       ASSERT_EQ(link(s.Secret().c_str(), s.board.Pb("echotoss.log").c_str()), 0);
     },
     75},
    {"echomail.jam is root's link to a device",
     [](Scene& s) { s.RootLink("/dev/null", s.board.Jam()); }, 75},
    // A link's owner says who made it, not who put it where it is: root's links are not
    // followed where the board's user can move them.
    {"TRUVO.LOG is root's link to a device",
     [](Scene& s) { s.RootLink("/dev/null", s.board.RunLog()); }, 75},
    {"root's echomail.jam link to a root-only file, moved to TRUVO.LOG by the board's user",
     [](Scene& s) {
       s.RootLink(s.Victim(), s.board.Jam());
       ASSERT_EQ(rename(s.board.Jam().c_str(), s.board.RunLog().c_str()), 0);
     },
     75},
    {"root's messages.pb link to a root-only base, moved onto echomail.jam's name",
     [](Scene& s) {
       s.RootLink(s.Victim(), s.board.Pb("MESSAGES.PB"));
       ASSERT_EQ(rename(s.board.Pb("MESSAGES.PB").c_str(), s.board.Jam().c_str()), 0);
     },
     75},
    {"TRUVO.LOG is a hard link to root's link to a root-only file",
     [](Scene& s) {
       s.RootLink(s.Victim(), s.other / "sysop.dat");
       ASSERT_EQ(link((s.other / "sysop.dat").c_str(), s.board.RunLog().c_str()), 0);
     },
     75},
    {"messages.pb is root's link to a message base on another disk",
     [](Scene& s) {
       ASSERT_EQ(rename(s.board.Pb("messages.pb").c_str(), (s.other / "messages.pb").c_str()), 0);
       s.RootLink(s.other / "messages.pb", s.board.Pb("messages.pb"));
     },
     75},
    // The board's user controls the drive's directory: the run is theirs from there on.
    {"the drive, in a directory of the board's user, is their link to root's board",
     [](Scene& s) {
       MakeDirectory(s.board.dir / "home");
       Own(s.board.dir / "home");
       s.Link(s.root_board.dir.path(), s.board.dir / "home/drive_c");
       s.drive = s.board.dir / "home/drive_c";
     },
     75},
    // A board without drives names host paths, anywhere.
    {"a board without drives exports to a root-only directory, over root's file",
     [](Scene& s) {
       s.WithoutDrives();
       WriteFile(s.outside / "echomail.jam", kVictim);
       ASSERT_EQ(chmod((s.outside / "echomail.jam").c_str(), 0600), 0);
       WriteFile(s.board.Pb("config.pro"), ConfigRecord(s.outside.path()));
     },
     75},
    {"a board without drives exports to a root-only directory, a new file",
     [](Scene& s) {
       s.WithoutDrives();
       WriteFile(s.board.Pb("config.pro"), ConfigRecord(s.outside.path()));
     },
     75},
    // What a sysop sets up keeps working.
    {"the drive directory is itself a link of the board's user",
     [](Scene& s) {
       s.Link(s.board.dir.path(), s.other / "drive-c");
       s.drive = s.other / "drive-c";
     },
     0},
    {"the drive directory is root's link in a directory of root's",
     [](Scene& s) {
       s.RootLink(s.board.dir.path(), s.other / "drive-c");
       s.drive = s.other / "drive-c";
     },
     0},
    {"a board without drives", [](Scene& s) { s.WithoutDrives(); }, 0},
};

TEST(RootRun, NothingTheBoardsUserPlantsSteersTheRun) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  for (const Attack& attack : kAttacks) {
    SCOPED_TRACE(attack.what);
    Scene scene;
    attack.plant(scene);
    if (::testing::Test::HasFatalFailure()) return;
    const Scene::Places elsewhere = scene.Elsewhere();
    struct stat st {};
    const bool toss_there =
        lstat(scene.board.Pb("echotoss.log").c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::string toss = toss_there ? ReadFile(scene.board.Pb("echotoss.log")) : "";
    ProcessResult r = scene.Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(scene.Elsewhere(), elsewhere);
    const std::vector<std::string> lines = TextsOf(r.system_log);
    const std::string jam = ReadIfThere(scene.board.Jam(), "");
    EXPECT_EQ(jam.find("LEAKED"), std::string::npos);
    if (attack.error == 0) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      EXPECT_FALSE(Exists(scene.board.Pb("echotoss.log")));
      EXPECT_EQ(jam, kExported);
      continue;
    }
    EXPECT_EQ(lines.size(), 1u);
    if (lines.size() != 1) continue;
    EXPECT_TRUE(lines[0].starts_with("error " + std::to_string(attack.error) + " ")) << lines[0];
    if (toss_there) {
      EXPECT_EQ(ReadFile(scene.board.Pb("echotoss.log")), toss);
    }
  }
}

// The companion follows the same rules and says what it refused, and whose it was.
TEST(RootRun, TheCheckNamesTheRefusedLinkAndItsOwner) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* file;  // under the board's directory
    const char* target;
  } cases[] = {
      {"pb/TRUVO.LOG", "victim"},
      {"pb/echotoss.log", "secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Scene scene;
    unlink((scene.board.dir / c.file).c_str());
    scene.Link(scene.outside / c.target, scene.board.dir / c.file);
    const auto board = Snapshot(scene.board.dir.path(), true);
    ProcessResult r = scene.Run(TRUVO_CHECK_BINARY);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.out.find("the run would stop on error 75"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Refused         " + scene.board.dir / c.file +
                         " (owner nobody (uid 65534)): a link owned by another user"),
              std::string::npos)
        << r.out;
    // Diagnosed as the link it is, where it points and what to do; not as a wrong name.
    EXPECT_NE(r.out.find("Problem         is a symbolic link owned by nobody (uid 65534),"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string(c.target)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("climbs above"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("LEAKED"), std::string::npos) << r.out;
    // It acts as the board's owner from their directory on, as the run does.
    EXPECT_NE(
        r.out.find("Acts as         nobody (uid 65534), owner of " + scene.board.dir / "pb\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(Snapshot(scene.board.dir.path(), true), board);
  }
}

// The board's user keeps swapping a link to a root-only place in for echomail.jam, and
// taking it away again, while runs are made: no run creates anything through it.
TEST(RootRun, ALinkSwappedInDuringRunsNeverRedirectsTheCreate) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  const std::string planted = scene.outside / "planted";
  const std::string swap = scene.board.Pb("jam/.swap"), jam = scene.board.Jam();
  const pid_t racer = StartChild([&] {
    if (setresgid(kBoardUser, kBoardUser, kBoardUser) != 0 ||
        setresuid(kBoardUser, kBoardUser, kBoardUser) != 0) {
      return 1;
    }
    for (long i = 0; i < 50'000'000; ++i) {
      if (symlink(planted.c_str(), swap.c_str()) == 0) rename(swap.c_str(), jam.c_str());
      unlink(jam.c_str());
    }
    return 0;
  });
  constexpr int kRuns = 60;
  int refused = 0;
  for (int run = 0; run < kRuns; ++run) {
    scene.board.Toss("ONE\r\n");
    ProcessResult r = scene.Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    refused += !r.system_log.empty();
    EXPECT_FALSE(Exists(planted)) << "run " << run;
  }
  kill(racer, SIGKILL);
  EXPECT_NE(WaitChild(racer).exit_code, 1) << "the racer could not start";
  std::cout << refused << " of " << kRuns << " runs refused a swapped-in link\n";
}

// Bytes of the board's files reach the system log printable: no line ends early, no
// escape sequence reaches a log reader's terminal.
TEST(RootRun, ControlBytesReachTheSystemLogAsEscapes) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  WriteFile(scene.board.Pb("config.pro"), ConfigRecord("C:\\PB\\J\x1B[2J\n\x7F\xE9"));
  ProcessResult r = scene.Run();
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<std::string> lines = TextsOf(r.system_log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "error 76 (path not found), file C:\\PB\\J\\x1B[2J\\x0A\\x7F\\xE9\\echomail.jam, "
            "home directory C:\\PB\\");
}

// Memory running out, at any point of a run, ends it as a failed run: exit 0, the board
// as any failed run leaves it; with TRUVO_EXIT=status, exit 1 for just those runs.
TEST(RootRun, OutOfMemoryIsAFailedRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#endif
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
  Scene scene;
  std::string areas, toss;
  for (int i = 0; i < 4000; ++i) {
    areas += AreaRecord(kJamArea, "C:\\PB\\JAM\\A" + std::to_string(i), "T" + std::to_string(i));
    toss += "T" + std::to_string(i) + "\r\n";
  }
  int out_of_memory = 0, started = 0;
  // False when the program could not even be loaded under the limit (the loader's failure).
  auto run_under = [&](long kb) {
    SCOPED_TRACE(kb);
    scene.board.Areas({areas});
    scene.board.Toss(toss);
    unlink(scene.board.Jam().c_str());
    ProcessResult r = scene.Run(TRUVO_BINARY, {.address_space_limit = kb * 1024});
    // truvo itself only ever exits with 0; 127 is the loader's ("error while loading shared
    // libraries", "cannot allocate TLS data structures").
    if (r.exit_code == 127) return false;
    ++started;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& line : TextsOf(r.system_log)) {
      out_of_memory += line.starts_with("error 7 (out of memory)");
    }
    // Exported whole, or still waiting.
    if (!Exists(scene.board.Pb("echotoss.log"))) {
      const std::string jam = ReadFile(scene.board.Jam());
      EXPECT_EQ(std::count(jam.begin(), jam.end(), '\n'), 4000);
    }
    // The same limit under TRUVO_EXIT=status: a failed run (echotoss.log still waiting,
    // memory short in the set-up included) exits 1, a good one 0.
    scene.board.Toss(toss);
    scene.settings = {"TRUVO_EXIT=status"};
    ProcessResult s = scene.Run(TRUVO_BINARY, {.address_space_limit = kb * 1024});
    scene.settings.clear();
    if (s.exit_code != 127) {
      EXPECT_EQ(s.signal, 0);
      EXPECT_EQ(s.exit_code, Exists(scene.board.Pb("echotoss.log")) ? 1 : 0) << s.err;
    }
    return true;
  };
  // The process set-up runs out only in a narrow band just above the least limit the
  // program loads under: that band in fine steps, then the run itself in coarse ones.
  long fails = 1024, loads = 65536;
  while (loads - fails > 16) {
    const long mid = (fails + loads) / 2;
    (run_under(mid) ? loads : fails) = mid;
  }
  for (long kb = loads; kb < loads + 2048; kb += 16) run_under(kb);
  for (long kb = loads + 2048; kb <= 32768; kb += 512) run_under(kb);
  EXPECT_GT(started, 0);
  EXPECT_GT(out_of_memory, 0) << "no limit made the run itself run out";
}

// A set-user-ID or set-group-ID copy (root's) run by another user ends at once, touching
// nothing.
TEST(RootRun, ASetUserIdOrSetGroupIdCopyTouchesNothing) {
  if (std::string why = Unavailable(); !why.empty()) GTEST_SKIP() << why;
#if defined(__SANITIZE_ADDRESS__)
  // The leak checker cannot read a set-user-ID or set-group-ID process (nor, at times, its
  // options), and fails its exit now and then; the plain build checks both copies.
  GTEST_SKIP() << "the leak checker cannot follow a set-user-ID process";
#endif
  for (mode_t mode : {04755, 02755}) {
    SCOPED_TRACE(mode);
    Scene scene;
    struct statvfs fs {};
    ASSERT_EQ(statvfs(scene.tools.path().c_str(), &fs), 0);
    if (fs.f_flag & ST_NOSUID) GTEST_SKIP() << "the temporary directory is mounted nosuid";
    const std::string copy = scene.tools / "truvo";
    WriteFile(copy, ReadFile(TRUVO_BINARY));
    ASSERT_EQ(chmod(copy.c_str(), mode), 0);
    scene.board.Toss("ONE\r\n");
    const auto before = Snapshot(scene.board.dir.path(), true);
    // As that user, through setpriv: the set-user-ID bit takes effect at its exec.
    const std::vector<std::string> env = {"PROBOARD=C:\\PB", "DOSDRIVE_C=" + scene.drive};
    ProcessResult r =
        RunProcess("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", copy},
                   env, scene.board.dir / "cwd");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Snapshot(scene.board.dir.path(), true), before);
    EXPECT_EQ(TextsOf(r.system_log),
              std::vector<std::string>{
                  "refused: set-user-ID or set-group-ID run (real and effective user or group "
                  "differ)"});
  }
}

}  // namespace
