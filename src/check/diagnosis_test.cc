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
#include "testing/report_rows.h"
#include "testing/test_names.h"

namespace {

using namespace truvo::testing;

// The board's user in these boards; root lays them out.
constexpr uid_t kBoardUser = 65534;

// One row of the table: how to break a working board, and what both forms of the report must then
// say. The single test body below runs each row, so a new case needs a row and no code of its own.
struct BrokenBoard {
  std::string name;
  // Such rows are skipped, not failed, when the tests run as another user.
  bool needs_root = false;  // to give a link or file to the board's user
  // Runs after the test has laid out a working board with area ONE and a toss list, so a row
  // changes just what it wants broken.
  std::function<void(Board&)> arrange;
  // Entries may hold "@" as well, and they are put ahead of the board's own so that they take
  // precedence.
  std::vector<std::string> extra_environment = {};  // "": the board's own
  // Texts that must be in the report (its rows unwrapped), and texts that must not; "@" is
  // the board's directory.
  std::vector<std::string> lines = {};
  // Mostly advice that would fit another fault: a report with the right problem but a misleading
  // second hint fails here.
  std::vector<std::string> absent = {};
  // Gets the parsed report of a separate --json run and the board's directory. Rows that leave it
  // null are checked by their texts, and for a "fail" result.
  std::function<void(const Json& report, const std::string& dir)> json = nullptr;
};

// lchown changes a link itself, where chown would change the file it points to. A failed assertion
// leaves this helper but not the arrange function that called it.
void Own(const std::string& path) { ASSERT_EQ(lchown(path.c_str(), kBoardUser, kBoardUser), 0); }

// A board whose base path of area 1 is `base`, with TRUVO_PATHS=host.
std::function<void(Board&)> HostBase(std::string base) {
  // The base is captured by value, because the function is called long after HostBase has
  // returned.
  return [base](Board& b) { b.Areas({AreaRecord(kJamArea, base, "ONE")}); };
}

// Built anew at registration, before any board exists, which is why paths are written with "@" and
// filled in when a row runs.
std::vector<BrokenBoard> Boards() {
  const std::vector<std::string> host{"TRUVO_PATHS=host"};
  // The padding after the label is part of the expected text, so a change in the report's column
  // width shows up here.
  const std::string link_row =
      "Refused         @/pb/echotoss.log (owner nobody (uid 65534)): a link owned by another user";
  return {
      {.name = "echotoss.log a link of the board's user",
       .needs_root = true,
       .arrange =
           [](Board& b) {
             // The log keeps its contents and its owner under a new name in the same directory.
             // The link to it works, so what remains to refuse is the link's owner.
             std::filesystem::rename(b.Pb("echotoss.log"), b.Pb("real.log"));
             std::filesystem::create_symlink("real.log", b.Pb("echotoss.log"));
             Own(b.Pb("echotoss.log"));
           },
       .lines =
           {link_row,
            "Problem         is a symbolic link owned by nobody (uid 65534), pointing to real.log; "
            "refused: a link owned by another user\n",
            // A board of root's: the link's owner is no sign of who the board's user is.
            "Fix             remove the link @/pb/echotoss.log, or replace it by the file or "
            "directory itself\n"},
       .absent = {"climbs above", "correct PROBOARD", "run truvo as"},
       .json =
           [](const Json& r, const std::string& dir) {
             // The refused path is the link, not real.log; the target appears separately, as the
             // link spells it.
             const Json& refused = r["error"]["refused"];
             EXPECT_EQ(refused["path"].Str(), dir + "/pb/echotoss.log");
             EXPECT_EQ(refused["owner"].Num(), kBoardUser);
             EXPECT_EQ(refused["owner_name"].Str(), "nobody");
             EXPECT_EQ(refused["points_to"].Str(), "real.log");
             EXPECT_EQ(r["error"]["diagnosis"]["at"].Str(), dir + "/pb/echotoss.log");
           }},
      {.name = "messages.pb a link within the drive",
       .needs_root = true,
       .arrange =
           [](Board& b) {
             // The target is relative to pb, so ../real.pb is the file just moved to the root of
             // the drive. Staying within the drive does not make the link acceptable.
             std::filesystem::rename(b.Pb("messages.pb"), b.dir / "real.pb");
             std::filesystem::create_symlink("../real.pb", b.Pb("messages.pb"));
             Own(b.Pb("messages.pb"));
           },
       .lines = {"Problem         is a symbolic link owned by nobody (uid 65534), pointing to "
                 "../real.pb; "
                 "refused"},
       .absent = {"climbs above"},
       .json =
           [](const Json& r, const std::string&) {
             // The step shows that the failure came from reading the areas, so the link was met
             // there and not at the log.
             EXPECT_EQ(r["error"]["step"].Str(), "areas");
             EXPECT_EQ(r["error"]["refused"]["points_to"].Str(), "../real.pb");
           }},
      {.name = "a hard link of root's",
       .needs_root = true,
       .arrange =
           [](Board& b) {
             // A second name raises the link count to 2, the number the problem text quotes. The
             // owner stays root, as root laid out the board, so the fix is worded for root.
             ASSERT_EQ(link(b.Pb("echotoss.log").c_str(), (b.dir / "other.log").c_str()), 0);
           },
       .lines = {"Refused         @/pb/echotoss.log (owner root (uid 0)): a file with other links",
                 "Problem         has 2 names (a hard link), so it may be a file outside the board",
                 "Fix             as root, give it a name of its own, in @/pb: cp -p"},
       .absent = {"board's user", "climbs above"},
       .json =
           [](const Json& r, const std::string&) {
             EXPECT_EQ(r["error"]["refused"]["owner_name"].Str(), "root");
             // A hard link has no target to show, unlike the symbolic links in the rows above.
             EXPECT_TRUE(r["error"]["refused"]["points_to"].IsNull());
           }},
      {.name = "a hard link of the board's user's",
       .needs_root = true,
       .arrange =
           [](Board& b) {
             // Both names share one inode, so giving the file away before linking makes the second
             // name the board user's too. The fix must then address that owner instead of root.
             Own(b.Pb("echotoss.log"));
             ASSERT_EQ(link(b.Pb("echotoss.log").c_str(), (b.dir / "other.log").c_str()), 0);
           },
       .lines = {"Fix             as nobody (uid 65534), its owner, give it a name of its own"},
       .absent = {"board's user"}},
      {.name = "DOSDRIVE_C one level too high",
       .arrange =
           [](Board& b) {
             // DOSDRIVE_C still names the board's directory, but pb now lies one level further
             // down, in 0. The missing PB is right below the drive's root, which is the condition
             // for guessing another root.
             MakeDirectory(b.dir / "0");
             std::filesystem::rename(b.dir / "pb", b.dir / "0/pb");
           },
       .lines = {"Problem         no directory PB in @\n",
                 "Fix             set DOSDRIVE_C=@/0 (the board's directories are there, one"},
       .json =
           [](const Json& r, const std::string& dir) {
             // The home directory is the first thing looked up on the drive, so a wrong root shows
             // up at this step.
             EXPECT_EQ(r["error"]["step"].Str(), "home-directory");
             EXPECT_EQ(r["error"]["diagnosis"]["at"].Str(), "PB");
             // The candidate @/0 is longer than the root @, which makes the direction "down".
             EXPECT_NE(r["error"]["diagnosis"]["fix"].Str().find("set DOSDRIVE_C=" + dir +
                                                                 "/0 (the board's directories are "
                                                                 "there, one level down)"),
                       std::string::npos);
           }},
      {.name = "DOSDRIVE_C one level too low",
       .arrange = [](Board&) {},
       .extra_environment = {"DOSDRIVE_C=@/pb"},
       .lines =
           {"Fix             set DOSDRIVE_C=@ (the board's directories are there, one level up)"},
       .json = [](const Json& r,
                  const std::string&) { EXPECT_EQ(r["error"]["step"].Str(), "home-directory"); }},
      {.name = "the home directory's drive not set",
       .arrange = [](Board&) {},
       .extra_environment = {"PROBOARD=Q:\\PB"},
       .lines = {"At              DOSDRIVE_Q\n",
                 "Problem         DOSDRIVE_Q is not set: drive Q: has no host directory\n"},
       .absent = {"(not set)"},
       .json =
           [](const Json& r, const std::string&) {
             EXPECT_EQ(r["error"]["step"].Str(), "home-directory");
             EXPECT_EQ(r["error"]["diagnosis"]["at"].Str(), "DOSDRIVE_Q");
             // Without a directory for drive Q there is no host path to report, and null says so
             // where an empty string could be mistaken for one.
             EXPECT_TRUE(r["error"]["diagnosis"]["host_path"].IsNull());
             EXPECT_EQ(r["system_log"].Arr().at(0)["priority"].Str(), "err");
           }},
      {.name = "host paths: a base through the board user's link",
       .needs_root = true,
       .arrange =
           [](Board& b) {
             // The link's target exists, so the run is stopped by the link's owner and not by a
             // missing directory.
             MakeDirectory(b.dir / "elsewhere");
             std::filesystem::create_symlink("../elsewhere", b.Pb("bases"));
             Own(b.Pb("bases"));
             // Replaces the area set up by the test with one whose base path leads through the
             // link.
             b.Areas({AreaRecord(kJamArea, "C:\\PB\\BASES\\ONE", "ONE")});
           },
       .extra_environment = host,
       .lines =
           {"Refused         @/pb/bases (owner nobody (uid 65534)): a link owned by another user\n",
            "Problem         on the way to the base path of area 1 (ONE): is a symbolic link owned "
            "by "
            "nobody (uid 65534), pointing to ../elsewhere; refused:"},
       .absent = {"no valid name", "see ERRORS"},
       .json =
           [](const Json& r, const std::string& dir) {
             EXPECT_EQ(r["error"]["number"].Num(), 75);
             EXPECT_EQ(r["error"]["about"].Str(), "area ONE, base path C:\\PB\\BASES\\ONE");
             // The refusal names the link on the way, while looked_for below keeps the whole base
             // path, although just its directory part was walked.
             EXPECT_EQ(r["error"]["refused"]["path"].Str(), dir + "/pb/bases");
             EXPECT_EQ(r["error"]["diagnosis"]["looked_for"].Str(), "C:\\PB\\BASES\\ONE");
           }},
      {.name = "host paths: a base path above the drive's root",
       .arrange = HostBase("C:\\PB\\..\\..\\ONE"),
       .extra_environment = host,
       .lines =
           {"Problem         the base path of area 1 (ONE) climbs above the root of its drive\n",
            "Fix             correct the base path of area 1 (ONE) in messages.pb (the board's "
            "message "
            "areas)\n"},
       .absent = {"correct PROBOARD"},
       .json =
           [](const Json& r, const std::string&) {
             // PB goes one level down and the two ".." go two up, one more than the drive has,
             // which gives error 76.
             EXPECT_EQ(r["error"]["number"].Num(), 76);
             // Nothing on the host was reached, so neither a host path nor a place is given; the
             // problem and fix texts identify the area instead.
             EXPECT_TRUE(r["error"]["diagnosis"]["host_path"].IsNull());
             EXPECT_TRUE(r["error"]["diagnosis"]["at"].IsNull());
           }},
      {.name = "host paths: a base path with a blank",
       .arrange = HostBase("C:\\PB\\JAM\\O NE"),
       .extra_environment = host,
       .lines = {"Problem         the base path of area 1 (ONE) gives a host path with a blank or "
                 "a control "
                 "byte"},
       .absent = {"longer than 255", "correct PROBOARD"},
       .json = [](const Json& r,
                  const std::string&) { EXPECT_EQ(r["error"]["number"].Num(), 64); }},
      {.name = "a home directory relative to the working directory, missing",
       .arrange = [](Board&) {},
       .extra_environment = {"PROBOARD=NOPB"},
       .lines = {"Host path       @/cwd/NOPB\n", "Problem         no directory NOPB in @/cwd\n"},
       .absent = {"./"},
       .json =
           [](const Json& r, const std::string& dir) {
             // A relative home directory starts at the working directory, which the test sets to
             // @/cwd. The report must show it in full, not with a leading dot.
             EXPECT_EQ(r["error"]["diagnosis"]["host_path"].Str(), dir + "/cwd/NOPB");
             EXPECT_EQ(r["home_directory"]["path"].Str(), dir + "/cwd/NOPB");
           }},
      {.name = "a TRUVO_PATHS not understood: named with the values it takes, the board described",
       .arrange = [](Board&) {},
       .extra_environment = {"TRUVO_PATHS=HOST"},
       .lines =
           {"Environment     PROBOARD=C:\\PB\n", "Home directory  C:\\PB\\  =  @/pb\n",
            "Drive           DOSDRIVE_C=@\n", "  ONE  ->  C:\\PB\\JAM\\ONE",
            "Files the run would change:\n  none\n",
            "Result          the run would stop on error 5 (argument out of range)\n",
            "While           reading TRUVO_PATHS\n", "At              TRUVO_PATHS\n",
            "Problem         TRUVO_PATHS=HOST is not understood: TRUVO_PATHS takes dos (also when "
            "unset) or host, spelled so, in lower case\n",
            "Fix             set TRUVO_PATHS=dos or TRUVO_PATHS=host, or unset TRUVO_PATHS\n"},
       .absent = {"not set", "see ", "TRUVO_EXIT"},
       .json =
           [](const Json& r, const std::string& dir) {
             // The run stops on the setting, yet the check still describes the board: variable,
             // home directory and tags are filled in as for a good one.
             EXPECT_EQ(r["environment"]["variable"].Str(), "PROBOARD");
             EXPECT_EQ(r["home_directory"]["path"].Str(), dir + "/pb");
             EXPECT_EQ(r["tags"].Arr().at(0)["tag"].Str(), "ONE");
             // A run that stops while reading its settings has changed no file, so no change may
             // be listed.
             EXPECT_TRUE(r["changes"].Arr().empty());
             EXPECT_EQ(r["error"]["number"].Num(), 5);
             EXPECT_EQ(r["error"]["step"].Str(), "settings");
             EXPECT_EQ(r["error"]["about"].Str(), "TRUVO_PATHS=HOST");
             EXPECT_EQ(r["error"]["diagnosis"]["at"].Str(), "TRUVO_PATHS");
             EXPECT_EQ(r["error"]["diagnosis"]["looked_for"].Str(), "TRUVO_PATHS");
             EXPECT_TRUE(r["system_log"].Arr().at(0)["text"].Str().starts_with("error 5 "));
           }},
      {.name = "TRUVO_EXIT and TRUVO_PATHS not understood: both named, the run stops on the first",
       .arrange = [](Board&) {},
       .extra_environment = {"TRUVO_EXIT=bogus", "TRUVO_PATHS=HOST"},
       .lines =
           {"Environment     PROBOARD=C:\\PB\n", "While           reading TRUVO_EXIT\n",
            "Problem         TRUVO_EXIT=bogus is not understood: TRUVO_EXIT takes zero (also when "
            "unset) or status, spelled so, in lower case; TRUVO_PATHS=HOST is not understood",
            "Fix             set TRUVO_EXIT=zero or TRUVO_EXIT=status, or unset TRUVO_EXIT; set "
            "TRUVO_PATHS=dos or TRUVO_PATHS=host, or unset TRUVO_PATHS\n"},
       .absent = {"not set", "see "},
       .json =
           [](const Json& r, const std::string&) {
             EXPECT_EQ(r["error"]["step"].Str(), "settings");
             // A run stops at the first bad setting and tells of that one, while the diagnosis
             // below lists both, in the same order.
             EXPECT_EQ(r["error"]["about"].Str(), "TRUVO_EXIT=bogus");
             EXPECT_EQ(r["error"]["diagnosis"]["looked_for"].Str(), "TRUVO_EXIT, TRUVO_PATHS");
             // The area is still counted although the settings failed, so the board was read for
             // the description.
             EXPECT_EQ(r["area_records"].Num(), 1);
           }},
      {.name = "no home directory variable: truvo.err by its absolute path",
       .arrange = [](Board&) {},
       .extra_environment = {"PROBOARD=", "PB="},
       .lines = {"  create  truvo.err  ("},
       .json =
           [](const Json& r, const std::string& dir) {
             // Both variables are given as empty, ahead of the board's own entries, and an empty
             // value counts as not set. The report then has no error number, and truvo.err would
             // go to the working directory.
             EXPECT_TRUE(r["error"]["number"].IsNull());
             EXPECT_EQ(r["changes"].Arr().at(0)["path"].Str(), dir + "/cwd/truvo.err");
             EXPECT_EQ(r["system_log"].Arr().at(0)["priority"].Str(), "err");
           }},
  };
}

// A row is shown by its name.
void PrintTo(const BrokenBoard& c, std::ostream* out) { *out << c.name; }

// Carries no state of its own: each row builds a fresh board in the test body, so rows cannot
// affect each other.
class CheckDiagnosis : public ::testing::TestWithParam<BrokenBoard> {};

// Lays out a working board, breaks it as the row says, then checks it twice, once as text and once
// as JSON, against the row's expectations.
TEST_P(CheckDiagnosis, IsWhatTheBoardHasWrong) {
  const BrokenBoard& c = GetParam();
  // Tested before the board is made, since giving a file to another user needs root and the
  // arrange step would fail without it.
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  Board board;
  const std::string dir = board.dir.path();
  // The working state has to be in place before arrange runs, because rows rename these files or
  // replace the area.
  board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  c.arrange(board);
  // Entries given first win over the board's own.
  std::vector<std::string> env;
  for (const std::string& entry : c.extra_environment) env.push_back(Expand(entry, dir));
  for (const std::string& entry : board.Environment()) env.push_back(entry);
  // Relative names and truvo.err are found from here. Declared after the board, it is destroyed
  // first, so the old directory is restored before the board goes away.
  ScopedWorkingDirectory cwd(board.dir / "cwd");

  truvo::check::CheckOutput text = truvo::check::TruvoCheck({}, env);
  // Long rows are wrapped in the output; joining them again lets the expected texts ignore where a
  // line breaks, which varies with the length of the directory's path.
  text.out = Unwrapped(text.out);
  // Status 1 stands for a check that found the run would fail, which is what each row expects.
  EXPECT_EQ(text.status, 1) << text.out;
  for (const std::string& line : c.lines) {
    EXPECT_NE(text.out.find(Expand(line, dir)), std::string::npos) << Expand(line, dir) << "\nin:\n"
                                                                   << text.out;
  }
  // The texts are not expanded here, so an entry in absent must not use "@" for the directory.
  for (const std::string& words : c.absent) {
    EXPECT_EQ(text.out.find(words), std::string::npos) << words << "\nin:\n" << text.out;
  }
  // The second check sees the same board and environment as the first. Had the first one changed
  // anything, the two reports could disagree.
  const Json report = ParseJson(truvo::check::TruvoCheck({"--json"}, env).out);
  EXPECT_EQ(report["result"].Str(), "fail");
  if (c.json) c.json(report, dir);
}

// The test names come from the row names, and the framework needs them to be unique, so two rows
// must not end up with the same converted name.
INSTANTIATE_TEST_SUITE_P(BrokenBoards, CheckDiagnosis, ::testing::ValuesIn(Boards()),
                         [](const auto& info) { return TestNameOf(info.param.name); });

}  // namespace
