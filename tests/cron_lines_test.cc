// The crontab lines of the README and of truvo(1), run as cron runs them: `sh -c` with
// the PATH /usr/bin:/bin and only the crontab's variable lines above the line, on a board
// with mail and on an idle one. The documents' /usr/bin/truvo is the built binary and
// their /srv/dos/c a temporary board; everything else is run as written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "root_scene.h"
#include "testing/board.h"
#include "testing/board_records.h"
#include "testing/run_process.h"
#include "testing/temp_dir.h"

namespace {

using namespace truvo::testing;

// A crontab line with the variable lines above it in the same crontab.
struct CrontabLine {
  std::vector<std::string> variables;
  std::string line;
  bool operator==(const CrontabLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CrontabLine& c) {
  for (const auto& v : c.variables) out << v << "\n";
  return out << c.line;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Five schedule fields and a command: what crontab(5) runs.
bool IsSchedule(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  for (int i = 0; i < 5; ++i) {
    if (!(words >> word)) return false;
    if (word.find_first_not_of("0123456789*/,-") != std::string::npos) return false;
  }
  return static_cast<bool>(words >> word);
}

bool IsVariable(const std::string& line) {
  const std::size_t eq = line.find('=');
  if (eq == 0 || eq == std::string::npos) return false;
  for (std::size_t i = 0; i < eq; ++i) {
    const char c = line[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// The crontab lines of `blocks`, each a crontab as the document shows it.
std::vector<CrontabLine> CrontabLines(const std::vector<std::vector<std::string>>& blocks) {
  std::vector<CrontabLine> found;
  for (const auto& block : blocks) {
    std::vector<std::string> variables;
    for (const auto& line : block) {
      if (IsVariable(line)) variables.push_back(line);
      if (IsSchedule(line)) found.push_back({variables, line});
    }
  }
  return found;
}

// The README's code blocks: runs of lines indented by four blanks.
std::vector<std::vector<std::string>> MarkdownBlocks(const std::string& text) {
  std::vector<std::vector<std::string>> blocks(1);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("    ")) {
      blocks.back().push_back(line.substr(4));
    } else if (!blocks.back().empty()) {
      blocks.emplace_back();
    }
  }
  return blocks;
}

// The manual page's literal displays, as man shows them.
std::vector<std::vector<std::string>> LiteralDisplays(const std::string& text) {
  std::vector<std::vector<std::string>> blocks;
  bool inside = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".Bd -literal")) {
      inside = true;
      blocks.emplace_back();
    } else if (line.starts_with(".Ed")) {
      inside = false;
    } else if (inside) {
      std::string shown;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          const char escaped = line[++i];
          if (escaped == 'e') shown += '\\';
          if (escaped == '-') shown += '-';
          // "\&" shows nothing.
        } else {
          shown += line[i];
        }
      }
      blocks.back().push_back(shown);
    }
  }
  return blocks;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The command part: what cron hands to sh -c.
std::string Command(const std::string& line) {
  std::size_t at = 0;
  for (int field = 0; field < 5; ++field) {
    at = line.find_first_not_of(' ', at);
    at = line.find(' ', at);
  }
  return line.substr(line.find_first_not_of(' ', at));
}

constexpr uid_t kBbs = 4242;

struct CronRun {
  ProcessResult result;
  std::string home;  // cron's working directory for the job
};

// Runs `c` as cron would, on `board`: the documents' board is /srv/dos/c, their truvo
// /usr/bin/truvo, their board's user bbs (a password entry of the test's, uid 4242).
CronRun RunAsCron(const CrontabLine& c, const Board& board, const TempDir& home) {
  auto ours = [&](const std::string& text) {
    return Replaced(Replaced(text, "/srv/dos/c", board.dir.path()), "/usr/bin/truvo", TRUVO_BINARY);
  };
  std::vector<std::string> env{"PATH=/usr/bin:/bin"};
  for (const auto& v : c.variables) env.push_back(ours(v));
  TempDir etc;
  chmod(etc.path().c_str(), 0755);
  WriteFile(etc / "passwd",
            "root:x:0:0:root:/root:/bin/sh\nbbs:x:4242:4242:BBS:/nonexistent:/bin/sh\n");
  ProcessOptions options;
  if (geteuid() == 0) options.mounted_over = {{etc / "passwd", "/etc/passwd"}};
  return {RunProcess("/bin/sh", {"-c", ours(Command(c.line))}, env, home.path(), options),
          home.path()};
}

// A board the user the line runs as can write: bbs's when the line goes through runuser.
void GiveBoardTo(const Board& board, const CrontabLine& c) {
  if (c.line.find("runuser -u bbs") == std::string::npos) return;
  for (const auto& [name, bytes] : Snapshot(board.dir.path())) {
    (void)bytes;
    ASSERT_EQ(lchown((board.dir / name).c_str(), kBbs, kBbs), 0) << name;
  }
  ASSERT_EQ(lchown(board.dir.path().c_str(), kBbs, kBbs), 0);
}

std::vector<CrontabLine> ReadmeLines() {
  return CrontabLines(MarkdownBlocks(Read(std::string(TRUVO_SOURCE_DIR) + "/README.md")));
}
std::vector<CrontabLine> ManualLines() {
  return CrontabLines(LiteralDisplays(Read(std::string(TRUVO_SOURCE_DIR) + "/man/truvo.1")));
}

// Both documents show the same lines: the board's user's own and root's through runuser.
TEST(CronLines, TheReadmeAndTheManualShowTheSameLines) {
  const std::vector<CrontabLine> readme = ReadmeLines();
  ASSERT_EQ(readme.size(), 2u);
  EXPECT_EQ(readme, ManualLines());
  for (const auto& c : readme) {
    EXPECT_NE(c.line.find("/usr/bin/truvo"), std::string::npos) << c;
  }
}

TEST(CronLines, EachLineExportsABoardWithMailAndExitsZeroOnAnIdleOne) {
  std::vector<CrontabLine> lines = ReadmeLines();
  for (const auto& c : ManualLines()) lines.push_back(c);
  ASSERT_FALSE(lines.empty());
  for (const auto& c : lines) {
    SCOPED_TRACE(::testing::Message() << c);
    const bool through_runuser = c.line.find("runuser") != std::string::npos;
    if (through_runuser && !root_scene::Unavailable().empty()) {
      std::cout << "skipped (" << root_scene::Unavailable() << "): " << c.line << "\n";
      continue;
    }
    {
      Board board;
      board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
      board.Toss("ONE\r\n");
      GiveBoardTo(board, c);
      TempDir home;
      CronRun run = RunAsCron(c, board, home);
      EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
      EXPECT_EQ(run.result.err, "");
      EXPECT_EQ(ReadIfThere(board.Jam()), "C:\\PB\\JAM\\ONE\r\n");
      EXPECT_NE(ReadIfThere(board.RunLog()).find("Processing: C:\\PB\\JAM\\ONE\r\n"),
                std::string::npos);
      EXPECT_FALSE(Exists(board.Pb("echotoss.log")));
      EXPECT_FALSE(Exists(board.Pb("truvo.err")));
      EXPECT_TRUE(Snapshot(home.path()).empty());
      EXPECT_TRUE(run.result.system_log.empty() || through_runuser);  // PAM logs a session
      if (through_runuser) {
        struct stat st {};
        ASSERT_EQ(stat(board.Jam().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kBbs);
      }
    }
    {
      Board idle;
      idle.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE")});
      WriteFile(idle.Jam(), "C:\\PB\\JAM\\OLD\r\n");
      GiveBoardTo(idle, c);
      const auto before = Snapshot(idle.dir.path());
      TempDir home;
      CronRun run = RunAsCron(c, idle, home);
      EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
      EXPECT_EQ(run.result.err, "");
      // No truvo.err entry, no run log, the last list kept: nothing ran.
      EXPECT_EQ(Snapshot(idle.dir.path()), before);
      EXPECT_TRUE(Snapshot(home.path()).empty());
    }
  }
}

// The harness is cron's environment: lines that lean on a login shell's PATH, or end in
// a false guard, fail under it as they did under cron.
TEST(CronLines, LinesThatFailUnderCronFailHere) {
  if (std::string why = root_scene::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> variables{"PROBOARD=C:\\PB", "DOSDRIVE_C=/srv/dos/c",
                                           "BOARD=/srv/dos/c/pb"};
  const struct {
    const char* line;
    int idle_exit;
  } cases[] = {
      {"*/10 * * * * cd $BOARD && runuser -u bbs -- /usr/bin/truvo", 127},
      {"*/10 * * * * cd $BOARD && [ -e echotoss.log -o -e TRUVO.TOS ] && /usr/bin/truvo", 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    const CrontabLine c{variables, k.line};
    Board idle;
    GiveBoardTo(idle, c);
    TempDir home;
    EXPECT_EQ(RunAsCron(c, idle, home).result.exit_code, k.idle_exit);
  }
}

}  // namespace
