// truvo-check over broken boards, one row each: the diagnosis a sysop reads (text) and the
// values a script reads (JSON) point at what is wrong and the fix that fits it.
#include "check/diagnosis.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "check/truvo_check.h"
#include "testing/board.h"
#include "testing/json.h"

namespace {

using namespace truvo::testing;

// The board's user in these boards; root lays them out.
constexpr uid_t kBoardUser = 65534;

struct BrokenBoard {
  std::string name;
  bool needs_root;  // to give a link or file to the board's user
  std::function<void(Board&)> arrange;
  std::vector<std::string> extra_environment;  // "": the board's own
  // Texts that must be in the report (its rows unwrapped), and texts that must not; "@" is
  // the board's directory.
  std::vector<std::string> lines;
  std::vector<std::string> absent;
  std::function<void(const Json& report, const std::string& dir)> json;
};

// The report with each wrapped row back on one line, so that rows do not depend on how
// long the board's directory is.
std::string Unwrapped(std::string text) {
  const std::string continued = "\n" + std::string(16, ' ');
  for (std::size_t at; (at = text.find(continued)) != std::string::npos;) {
    text.replace(at, continued.size(), " ");
  }
  return text;
}

std::string Expand(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
  return text;
}

void Own(const std::string& path) { ASSERT_EQ(lchown(path.c_str(), kBoardUser, kBoardUser), 0); }

// A board whose base path of area 1 is `base`, with TRUVO_PATHS=host.
std::function<void(Board&)> HostBase(std::string base) {
  return [base](Board& b) { b.Areas({AreaRecord(kJamArea, base, "ONE")}); };
}

std::vector<BrokenBoard> Boards() {
  const std::vector<std::string> host{"TRUVO_PATHS=host"};
  const std::string link_row =
      "Refused         @/pb/echotoss.log (owner nobody (uid 65534)): a link owned by another user";
  return {
      {"echotoss.log a link of the board's user",
       true,
       [](Board& b) {
         std::filesystem::rename(b.Pb("echotoss.log"), b.Pb("real.log"));
         std::filesystem::create_symlink("real.log", b.Pb("echotoss.log"));
         Own(b.Pb("echotoss.log"));
       },
       {},
       {link_row,
        "Problem         is a symbolic link owned by nobody (uid 65534), pointing to real.log; "
        "refused: a link owned by another user\n",
        // A board of root's: the link's owner is no sign of who the board's user is.
        "Fix             remove the link @/pb/echotoss.log, or replace it by the file or "
        "directory itself\n"},
       {"climbs above", "correct PROBOARD", "run truvo as"},
       [](const Json& r, const std::string& dir) {
         const Json& refused = r["error"]["refused"];
         EXPECT_EQ(refused["path"].Str(), dir + "/pb/echotoss.log");
         EXPECT_EQ(refused["owner"].Num(), kBoardUser);
         EXPECT_EQ(refused["owner_name"].Str(), "nobody");
         EXPECT_EQ(refused["points_to"].Str(), "real.log");
         EXPECT_EQ(r["error"]["diagnosis"]["at"].Str(), dir + "/pb/echotoss.log");
       }},
      {"messages.pb a link within the drive",
       true,
       [](Board& b) {
         std::filesystem::rename(b.Pb("messages.pb"), b.dir / "real.pb");
         std::filesystem::create_symlink("../real.pb", b.Pb("messages.pb"));
         Own(b.Pb("messages.pb"));
       },
       {},
       {"Problem         is a symbolic link owned by nobody (uid 65534), pointing to ../real.pb; "
        "refused"},
       {"climbs above"},
       [](const Json& r, const std::string&) {
         EXPECT_EQ(r["error"]["step"].Str(), "areas");
         EXPECT_EQ(r["error"]["refused"]["points_to"].Str(), "../real.pb");
       }},
      {"a hard link of root's",
       true,
       [](Board& b) {
         ASSERT_EQ(link(b.Pb("echotoss.log").c_str(), (b.dir / "other.log").c_str()), 0);
       },
       {},
       {"Refused         @/pb/echotoss.log (owner root (uid 0)): a file with other links",
        "Problem         has 2 names (a hard link), so it may be a file outside the board",
        "Fix             as root, give it a name of its own, in @/pb: cp -p"},
       {"board's user", "climbs above"},
       [](const Json& r, const std::string&) {
         EXPECT_EQ(r["error"]["refused"]["owner_name"].Str(), "root");
         EXPECT_TRUE(r["error"]["refused"]["points_to"].IsNull());
       }},
      {"a hard link of the board's user's",
       true,
       [](Board& b) {
         Own(b.Pb("echotoss.log"));
         ASSERT_EQ(link(b.Pb("echotoss.log").c_str(), (b.dir / "other.log").c_str()), 0);
       },
       {},
       {"Fix             as nobody (uid 65534), its owner, give it a name of its own"},
       {"board's user"},
       nullptr},
      {"DOSDRIVE_C one level too high",
       false,
       [](Board& b) {
         MakeDirectory(b.dir / "0");
         std::filesystem::rename(b.dir / "pb", b.dir / "0/pb");
       },
       {},
       {"Problem         no directory PB in @\n",
        "Fix             set DOSDRIVE_C=@/0 (the board's directories are there, one"},
       {},
       [](const Json& r, const std::string& dir) {
         EXPECT_EQ(r["error"]["step"].Str(), "home-directory");
         EXPECT_EQ(r["error"]["diagnosis"]["at"].Str(), "PB");
         EXPECT_NE(r["error"]["diagnosis"]["fix"].Str().find("set DOSDRIVE_C=" + dir +
                                                             "/0 (the board's directories are "
                                                             "there, one level down)"),
                   std::string::npos);
       }},
      {"DOSDRIVE_C one level too low",
       false,
       [](Board&) {},
       {"DOSDRIVE_C=@/pb"},
       {"Fix             set DOSDRIVE_C=@ (the board's directories are there, one level up)"},
       {},
       [](const Json& r, const std::string&) {
         EXPECT_EQ(r["error"]["step"].Str(), "home-directory");
       }},
      {"the home directory's drive not set",
       false,
       [](Board&) {},
       {"PROBOARD=Q:\\PB"},
       {"At              DOSDRIVE_Q\n",
        "Problem         DOSDRIVE_Q is not set: drive Q: has no host directory\n"},
       {"(not set)"},
       [](const Json& r, const std::string&) {
         EXPECT_EQ(r["error"]["step"].Str(), "home-directory");
         EXPECT_EQ(r["error"]["diagnosis"]["at"].Str(), "DOSDRIVE_Q");
         EXPECT_TRUE(r["error"]["diagnosis"]["host_path"].IsNull());
         EXPECT_EQ(r["system_log"].Arr().at(0)["priority"].Str(), "err");
       }},
      {"host paths: a base through the board user's link",
       true,
       [](Board& b) {
         MakeDirectory(b.dir / "elsewhere");
         std::filesystem::create_symlink("../elsewhere", b.Pb("bases"));
         Own(b.Pb("bases"));
         b.Areas({AreaRecord(kJamArea, "C:\\PB\\BASES\\ONE", "ONE")});
       },
       host,
       {"Refused         @/pb/bases (owner nobody (uid 65534)): a link owned by another user\n",
        "Problem         on the way to the base path of area 1 (ONE): is a symbolic link owned by "
        "nobody (uid 65534), pointing to ../elsewhere; refused:"},
       {"no valid name", "see ERRORS"},
       [](const Json& r, const std::string& dir) {
         EXPECT_EQ(r["error"]["number"].Num(), 75);
         EXPECT_EQ(r["error"]["about"].Str(), "area ONE, base path C:\\PB\\BASES\\ONE");
         EXPECT_EQ(r["error"]["refused"]["path"].Str(), dir + "/pb/bases");
         EXPECT_EQ(r["error"]["diagnosis"]["looked_for"].Str(), "C:\\PB\\BASES\\ONE");
       }},
      {"host paths: a base path above the drive's root",
       false,
       HostBase("C:\\PB\\..\\..\\ONE"),
       host,
       {"Problem         the base path of area 1 (ONE) climbs above the root of its drive\n",
        "Fix             correct the base path of area 1 (ONE) in messages.pb (the board's message "
        "areas)\n"},
       {"correct PROBOARD"},
       [](const Json& r, const std::string&) {
         EXPECT_EQ(r["error"]["number"].Num(), 76);
         EXPECT_TRUE(r["error"]["diagnosis"]["host_path"].IsNull());
         EXPECT_TRUE(r["error"]["diagnosis"]["at"].IsNull());
       }},
      {"host paths: a base path with a blank",
       false,
       HostBase("C:\\PB\\JAM\\O NE"),
       host,
       {"Problem         the base path of area 1 (ONE) gives a host path with a blank or a control "
        "byte"},
       {"longer than 255", "correct PROBOARD"},
       [](const Json& r, const std::string&) { EXPECT_EQ(r["error"]["number"].Num(), 64); }},
      {"a home directory relative to the working directory, missing",
       false,
       [](Board&) {},
       {"PROBOARD=NOPB"},
       {"Host path       @/cwd/NOPB\n", "Problem         no directory NOPB in @/cwd\n"},
       {"./"},
       [](const Json& r, const std::string& dir) {
         EXPECT_EQ(r["error"]["diagnosis"]["host_path"].Str(), dir + "/cwd/NOPB");
         EXPECT_EQ(r["home_directory"]["path"].Str(), dir + "/cwd/NOPB");
       }},
      {"a TRUVO_PATHS not understood: named with the values it takes, the board described",
       false,
       [](Board&) {},
       {"TRUVO_PATHS=HOST"},
       {"Environment     PROBOARD=C:\\PB\n", "Home directory  C:\\PB\\  =  @/pb\n",
        "Drive           DOSDRIVE_C=@\n", "  ONE  ->  C:\\PB\\JAM\\ONE",
        "Files the run would change:\n  none\n",
        "Result          the run would stop on error 5 (argument out of range)\n",
        "While           reading TRUVO_PATHS\n", "At              TRUVO_PATHS\n",
        "Problem         TRUVO_PATHS=HOST is not understood: TRUVO_PATHS takes dos (also when "
        "unset) or host, spelled so, in lower case\n",
        "Fix             set TRUVO_PATHS=dos or TRUVO_PATHS=host, or unset TRUVO_PATHS\n"},
       {"not set", "see ", "TRUVO_EXIT"},
       [](const Json& r, const std::string& dir) {
         EXPECT_EQ(r["environment"]["variable"].Str(), "PROBOARD");
         EXPECT_EQ(r["home_directory"]["path"].Str(), dir + "/pb");
         EXPECT_EQ(r["tags"].Arr().at(0)["tag"].Str(), "ONE");
         EXPECT_TRUE(r["changes"].Arr().empty());
         EXPECT_EQ(r["error"]["number"].Num(), 5);
         EXPECT_EQ(r["error"]["step"].Str(), "settings");
         EXPECT_EQ(r["error"]["about"].Str(), "TRUVO_PATHS=HOST");
         EXPECT_EQ(r["error"]["diagnosis"]["at"].Str(), "TRUVO_PATHS");
         EXPECT_EQ(r["error"]["diagnosis"]["looked_for"].Str(), "TRUVO_PATHS");
         EXPECT_TRUE(r["system_log"].Arr().at(0)["text"].Str().starts_with("error 5 "));
       }},
      {"TRUVO_EXIT and TRUVO_PATHS not understood: both named, the run stops on the first",
       false,
       [](Board&) {},
       {"TRUVO_EXIT=bogus", "TRUVO_PATHS=HOST"},
       {"Environment     PROBOARD=C:\\PB\n", "While           reading TRUVO_EXIT\n",
        "Problem         TRUVO_EXIT=bogus is not understood: TRUVO_EXIT takes zero (also when "
        "unset) or status, spelled so, in lower case; TRUVO_PATHS=HOST is not understood",
        "Fix             set TRUVO_EXIT=zero or TRUVO_EXIT=status, or unset TRUVO_EXIT; set "
        "TRUVO_PATHS=dos or TRUVO_PATHS=host, or unset TRUVO_PATHS\n"},
       {"not set", "see "},
       [](const Json& r, const std::string&) {
         EXPECT_EQ(r["error"]["step"].Str(), "settings");
         EXPECT_EQ(r["error"]["about"].Str(), "TRUVO_EXIT=bogus");
         EXPECT_EQ(r["error"]["diagnosis"]["looked_for"].Str(), "TRUVO_EXIT, TRUVO_PATHS");
         EXPECT_EQ(r["area_records"].Num(), 1);
       }},
      {"no home directory variable: truvo.err by its absolute path",
       false,
       [](Board&) {},
       {"PROBOARD=", "PB="},
       {"  create  truvo.err  ("},
       {},
       [](const Json& r, const std::string& dir) {
         EXPECT_TRUE(r["error"]["number"].IsNull());
         EXPECT_EQ(r["changes"].Arr().at(0)["path"].Str(), dir + "/cwd/truvo.err");
         EXPECT_EQ(r["system_log"].Arr().at(0)["priority"].Str(), "err");
       }},
  };
}

TEST(CheckDiagnosis, EachBrokenBoardIsDiagnosedAsWhatItIs) {
  for (const BrokenBoard& c : Boards()) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;  // only root can give files away
    Board board;
    const std::string dir = board.dir.path();
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
    board.Toss("ONE\r\n");
    c.arrange(board);
    // Entries given first win over the board's own.
    std::vector<std::string> env;
    for (const std::string& entry : c.extra_environment) env.push_back(Expand(entry, dir));
    for (const std::string& entry : board.Environment()) env.push_back(entry);
    ScopedWorkingDirectory cwd(board.dir / "cwd");

    truvo::check::CheckOutput text = truvo::check::TruvoCheck({}, env);
    text.out = Unwrapped(text.out);
    EXPECT_EQ(text.status, 1) << text.out;
    for (const std::string& line : c.lines) {
      EXPECT_NE(text.out.find(Expand(line, dir)), std::string::npos)
          << Expand(line, dir) << "\nin:\n"
          << text.out;
    }
    for (const std::string& words : c.absent) {
      EXPECT_EQ(text.out.find(words), std::string::npos) << words << "\nin:\n" << text.out;
    }
    const Json report = ParseJson(truvo::check::TruvoCheck({"--json"}, env).out);
    EXPECT_EQ(report["result"].Str(), "fail");
    if (c.json) c.json(report, dir);
  }
}

}  // namespace
