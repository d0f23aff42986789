// The scene of the tests of runs by root: a board that another user (uid 65534) owns and
// can write, root's own places beside it. Each run of the built binary is made in a mount
// namespace of its own whose /dev/log is a socket of the test's, so no line reaches the
// machine's system log. The tests skip when not root or where namespaces cannot be made.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "testing/board.h"
#include "testing/run_process.h"

namespace truvo::testing::root_scene {

using namespace truvo::testing;

inline constexpr uid_t kBoardUser = 65534;
inline constexpr char kExported[] = "C:\\PB\\JAM\\ONE\r\n";
inline constexpr char kVictim[] = "#!/bin/sh\necho victim\n\x1A tail\r\n";
inline constexpr char kSecret[] = "SECRET\r\n";

// Whether runs can be made here as this file needs them.
inline std::string Unavailable() {
  if (geteuid() != 0) return "not root: a board of another user's cannot be laid out";
  ProcessResult r = RunProcess("/usr/bin/unshare", {"-m", "sh", "-c", "mount -t tmpfs none /dev"},
                               {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, "/");
  if (r.exit_code != 0) return "no mount namespace here: " + r.err;
  return "";
}

inline void Own(const std::string& path) {
  ASSERT_EQ(lchown(path.c_str(), kBoardUser, kBoardUser), 0);
}

// A board of the other user's, a root-only directory beside it with a victim and a
// secret, and a directory elsewhere ("another disk") that root set up.
struct Scene {
  Scene() {
    board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ONE", "ONE"),
                 AreaRecord(kJamArea, "C:\\PB\\JAM\\LEAKED", "SECRET")});
    board.Toss("ONE\r\n");
    chmod(board.dir.path().c_str(), 0755);
    chmod(tools.path().c_str(), 0755);
    for (const char* name :
         {"pb", "pb/jam", "cwd", "pb/config.pro", "pb/messages.pb", "pb/echotoss.log"}) {
      Own(board.dir / name);
    }
    chmod(outside.path().c_str(), 0700);
    WriteFile(Victim(), kVictim);
    WriteFile(Secret(), kSecret);
    drive = board.dir.path();
    root_board.Areas({AreaRecord(kJamArea, "C:\\PB\\JAM\\ROOTS", "ONE")});
    root_board.Toss("ONE\r\n");
    chmod(root_board.dir.path().c_str(), 0755);
  }
  std::string Victim() const { return outside / "victim"; }
  std::string Secret() const { return outside / "secret"; }
  // A link the board's user made.
  void Link(const std::string& target, const std::string& at) {
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
    Own(at);
  }
  void RootLink(const std::string& target, const std::string& at) {
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
  }
  ProcessResult Run(const std::string& binary = TRUVO_BINARY, const ProcessOptions& options = {}) {
    std::vector<std::string> env = {"PROBOARD=" + proboard, "DOSDRIVE_C=" + drive};
    env.insert(env.end(), settings.begin(), settings.end());
    return RunProcess(binary, {}, env, board.dir / "cwd", options);
  }
  // The board named by its host path, with no drive (its files name host paths too).
  void WithoutDrives() {
    proboard = board.Pb("");
    WriteFile(board.Pb("config.pro"), ConfigRecord(board.Pb("jam")));
  }
  // What must stay as it is, whatever the run does: everything but the board.
  using Places = std::vector<std::map<std::string, std::string>>;
  Places Elsewhere() const {
    return {Snapshot(outside.path()), Snapshot(other.path()), Snapshot(root_board.dir.path())};
  }

  Board board;
  TempDir outside;  // root's only
  TempDir other;    // root's, elsewhere
  TempDir tools;
  Board root_board;  // another board, root's own, readable by all
  std::string drive;
  std::string proboard = "C:\\PB";
  std::vector<std::string> settings;  // more environment entries for each run
};

}  // namespace truvo::testing::root_scene
