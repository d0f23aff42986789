#include "export/jam_lines.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "export/run_driver.h"
#include "platform/sys/syscalls.h"
#include "testing/board.h"
#include "testing/syscall_faults.h"
#include "testing/system_log.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

constexpr const char* kBanner = kTestBanner;

// A board kept the dosemu2 way: every host name in lower case, the board's files in upper.
class HostPathsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::canonical(board.dir.path()).string();
    MakeDirectory(board.dir / "pb/msgbase");
  }
  // Runs with TRUVO_PATHS set to `setting` (none: unset) and the areas given.
  RunOutcome Run(const std::vector<std::string>& areas, const char* setting) {
    board.Areas(areas);
    std::vector<std::string> environment = board.Environment();
    environment.push_back("DOSDRIVE_E=");
    if (setting != nullptr) environment.push_back(std::string("TRUVO_PATHS=") + setting);
    TestHost host(environment, std::make_unique<FakeTerminal>(80, 25));
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    CapturedSystemLog log;
    RunOutcome outcome = RunTruvo(host);
    system_log = log.Texts();
    screen.clear();
    for (int row = 1; row <= 4; ++row) screen += host.screen()->Row(row) + "|";
    return outcome;
  }

  Board board;
  std::string root;
  std::vector<std::string> system_log;
  std::string screen;  // the first rows of the console, each ended by "|"
};

TEST_F(HostPathsRunTest, TheListGetsHostPathsAndTheLogsKeepTheBoardsPaths) {
  const std::vector<std::string> areas = {
      AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\LINUX", "LINUX"),
      AreaRecord(kJamArea, "\\PB\\NEWBASE\\fido", "FIDO"),
  };
  struct Case {
    const char* setting;
    std::string jam;
  } cases[] = {
      {nullptr, "C:\\PB\\MSGBASE\\LINUX\r\n\\PB\\NEWBASE\\fido\r\nC:\\PB\\MSGBASE\\LINUX\r\n"},
      {"dos", "C:\\PB\\MSGBASE\\LINUX\r\n\\PB\\NEWBASE\\fido\r\nC:\\PB\\MSGBASE\\LINUX\r\n"},
      {"host", root + "/pb/msgbase/LINUX\r\n" + root + "/pb/NEWBASE/fido\r\n" + root +
                   "/pb/msgbase/LINUX\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    std::filesystem::remove(board.RunLog());
    board.Toss("LINUX\r\nFIDO\r\nLINUX\r\n");
    EXPECT_FALSE(Run(areas, c.setting).failed);
    EXPECT_EQ(ReadIfThere(board.Jam()), c.jam);
    EXPECT_EQ(ReadIfThere(board.RunLog()), std::string(kBanner) +
                                               "Processing: C:\\PB\\MSGBASE\\LINUX\r\n"
                                               "Processing: \\PB\\NEWBASE\\fido\r\n"
                                               "Processing: C:\\PB\\MSGBASE\\LINUX\r\n");
    EXPECT_EQ(screen,
              "Processing: C:\\PB\\MSGBASE\\LINUX|Processing: \\PB\\NEWBASE\\fido|"
              "Processing: C:\\PB\\MSGBASE\\LINUX||");
    EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
    EXPECT_TRUE(system_log.empty());
  }
}

// How many times a directory is listed, by the system calls that open a listing.
struct ListingCounter {
  static inline ino_t directory = 0;
  static inline int listings = 0;
  static bool Counts(const struct stat& st) { return st.st_ino == directory; }
  static DIR* Fdopendir(int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && Counts(st)) ++listings;
    return platform::RealSyscalls().fdopendir(fd);
  }
  static DIR* Opendir(const char* path) {
    struct stat st {};
    if (stat(path, &st) == 0 && Counts(st)) ++listings;
    return platform::RealSyscalls().opendir(path);
  }
};

// Many bases in one directory, their header files spelled in every way (as named, in
// other letter cases, missing): the directory is listed once for the whole run, however
// many bases it holds, and each base gets the name its files have.
TEST_F(HostPathsRunTest, ManyBasesOfOneDirectoryListItOnce) {
  constexpr int kBases = 60;
  std::vector<std::string> areas;
  std::string toss, jam;
  for (int i = 0; i < kBases; ++i) {
    const std::string n = std::to_string(i);
    areas.push_back(AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\Area" + n, "ECHO." + n));
    toss += "ECHO." + n + "\r\n";
    const std::string on_disk = i % 3 == 0 ? "Area" + n : i % 3 == 1 ? "AREA" + n : "";
    if (!on_disk.empty()) WriteFile(board.Pb("msgbase/" + on_disk + ".jhr"), "");
    jam += root + "/pb/msgbase/" + (on_disk.empty() ? "Area" + n : on_disk) + "\r\n";
  }
  board.Toss(toss);
  struct stat st {};
  ASSERT_EQ(stat(board.Pb("msgbase").c_str(), &st), 0);
  ListingCounter::directory = st.st_ino;
  ListingCounter::listings = 0;
  const platform::Syscalls saved = platform::sys;
  platform::sys.fdopendir = ListingCounter::Fdopendir;
  platform::sys.opendir = ListingCounter::Opendir;
  const RunOutcome outcome = Run(areas, "host");
  platform::sys = saved;
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(ReadIfThere(board.Jam()), jam);
  EXPECT_EQ(ListingCounter::listings, 1);
}

// A base that cannot be named on the host fails the run: nothing of its match is
// written, the matches before it stay, the toss log waits, and the system log says why.
TEST_F(HostPathsRunTest, ABaseThatCannotBeMappedFailsTheRun) {
  struct Case {
    std::string base_path;
    int error;
    const char* meaning;
    const char* logged = nullptr;  // the base path as the system log shows it, if otherwise
  } cases[] = {
      {"E:\\JAM\\BAD", 68, "device unavailable"},
      {"Q:\\JAM\\BAD", 68, "device unavailable"},
      {"C:\\PB\\..\\..\\BAD", 76, "path not found"},
      {"..\\BAD", 76, "path not found"},
      {"C:\\PB\\MSG BASE\\BAD", 64, "bad file name"},
      {"C:\\PB\\MSGBASE\\BAD\x1b", 64, "bad file name", "C:\\PB\\MSGBASE\\BAD\\x1B"},
      {"C:\\PB\\MSGBASE\\", 64, "bad file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_path);
    std::filesystem::remove(board.RunLog());
    board.Toss("LINUX\r\nBAD\r\nLINUX\r\n");
    RunOutcome outcome = Run({AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\LINUX", "LINUX"),
                              AreaRecord(kJamArea, c.base_path, "BAD")},
                             "host");
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(Value(outcome.error_number), c.error);
    EXPECT_EQ(ReadIfThere(board.Jam()), root + "/pb/msgbase/LINUX\r\n");
    EXPECT_EQ(screen, "Processing: C:\\PB\\MSGBASE\\LINUX||||");
    EXPECT_EQ(ReadIfThere(board.RunLog()),
              std::string(kBanner) + "Processing: C:\\PB\\MSGBASE\\LINUX\r\n");
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "LINUX\r\nBAD\r\nLINUX\r\n");
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
    ASSERT_EQ(system_log.size(), 1u);
    EXPECT_EQ(system_log[0], "error " + std::to_string(c.error) + " (" + c.meaning +
                                 "), area BAD, base path " + (c.logged ? c.logged : c.base_path) +
                                 ", home directory C:\\PB\\");
  }
}

TEST_F(HostPathsRunTest, AnyOtherSettingEndsTheRunBeforeAnythingIsWritten) {
  for (const char* setting : {"", "HOST", "host ", "Dos", "unix"}) {
    SCOPED_TRACE(setting);
    board.Toss("LINUX\r\n");
    WriteFile(board.Jam(), "old\r\n");
    RunOutcome outcome = Run({AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\LINUX", "LINUX")}, setting);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(Value(outcome.error_number), 5);
    EXPECT_EQ(ReadIfThere(board.Jam()), "old\r\n");
    EXPECT_EQ(ReadIfThere(board.RunLog()), "<none>");
    EXPECT_EQ(ReadIfThere(board.Pb("echotoss.log")), "LINUX\r\n");
    EXPECT_EQ(ReadIfThere(board.ErrorLog()), "<none>");
    ASSERT_EQ(system_log.size(), 1u);
    EXPECT_EQ(system_log[0],
              "error 5 (argument out of range), TRUVO_PATHS=" + std::string(setting));
  }
}

// Each system call of a clean host-mode run failed in turn: every tag is exported or
// still waiting in echotoss.log, echomail.jam holds a beginning of the clean list (never
// a board's path in place of a host path), and nothing is thrown out of the run.
TEST_F(HostPathsRunTest, AFailingCallWhileMappingFailsTheRunAndLosesNoTag) {
  const std::vector<std::string> areas = {AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\LINUX", "LINUX"),
                                          AreaRecord(kJamArea, "MSGBASE\\FIDO", "FIDO")};
  const std::string toss = "LINUX\r\nFIDO\r\n";
  const std::string clean = root + "/pb/msgbase/LINUX\r\n" + root + "/pb/msgbase/FIDO\r\n";
  // Relative base paths are against the current directory, the board's own here.
  auto run = [&](const Fault& fault, long* calls) {
    board.Areas(areas);
    board.Toss(toss);
    std::filesystem::remove(board.Pb("TRUVO.TOS"));
    WriteFile(board.Jam(), "old\r\n");
    std::vector<std::string> environment = board.Environment();
    environment.push_back("TRUVO_PATHS=host");
    TestHost host(environment);
    ScopedWorkingDirectory cwd(board.dir / "pb");
    SyscallFaults faults(fault, false);
    RunOutcome outcome = RunTruvo(host);
    if (calls != nullptr) *calls = faults.total();
    return outcome;
  };
  long calls = 0;
  ASSERT_FALSE(run({}, &calls).failed);
  ASSERT_EQ(ReadIfThere(board.Jam()), clean);
  int mapping_failures = 0;
  for (int err : {EIO, ENOENT, EACCES, ENOMEM, ERANGE}) {
    for (long index = 0; index < calls; ++index) {
      SCOPED_TRACE(std::to_string(err) + " at call " + std::to_string(index));
      RunOutcome outcome;
      ASSERT_NO_THROW(
          outcome =
              run({.index = static_cast<int>(index), .err = err, .forever = false, .kind = {}},
                  nullptr));
      const std::string jam = ReadIfThere(board.Jam());
      mapping_failures += !outcome.subject.empty();
      if (!outcome.failed) {
        EXPECT_EQ(jam, clean);
        EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
        continue;
      }
      // Failed once the hand-over was done (closing the files): every tag is exported.
      if (!Exists(board.Pb("echotoss.log")) && !Exists(board.Pb("TRUVO.TOS"))) {
        EXPECT_EQ(jam, clean);
        continue;
      }
      // Otherwise the tags wait, in echotoss.log or handed over under TRUVO.TOS.
      EXPECT_EQ(
          ReadIfThere(board.Pb(Exists(board.Pb("echotoss.log")) ? "echotoss.log" : "TRUVO.TOS")),
          toss);
      EXPECT_TRUE(jam == "old\r\n" || clean.starts_with(jam)) << jam;
    }
  }
  // The faults reached the mapping itself, not only the files around it.
  EXPECT_GT(mapping_failures, 0);
}

}  // namespace
}  // namespace truvo
