#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testing/board_records.h"
#include "testing/temp_dir.h"

namespace truvo::testing {

// A board in a temporary directory: the directory stands for drive C, the board lives in
// C:\PB (host directory "pb") and echomail.jam goes to C:\PB\JAM\ (host "pb/jam").
// The process works in the directory's "cwd" folder, where truvo.err lands.
struct Board {
  Board();

  // Host paths.
  std::string Pb(std::string_view name) const { return dir / ("pb/" + std::string(name)); }
  std::string Jam() const { return dir / ("pb/jam/" + std::string(board::kJamList)); }
  std::string RunLog() const { return Pb(board::kRunLog); }
  std::string ErrorLog() const { return dir / ("cwd/" + std::string(board::kErrorLog)); }
  std::string LockFile() const { return Pb(board::kLockFile); }

  void Areas(const std::vector<std::string>& records);
  void Toss(const std::string& bytes);

  std::vector<std::string> Environment() const {
    return {"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir.path()};
  }

  TempDir dir;
};

// Takes the board's lock as another program may: a write lock on the first byte of the
// lock file at `path` (made, for this user only, when missing), owned by the open file,
// or with `by_process` by this process (which the system names to a waiting run, and
// which any close of the file in this process gives up). Returns the descriptor; closing
// it gives the lock up.
int HoldBoardLock(const std::string& path, bool by_process = false);

// The tag and the base path of area `i` of a board of numbered areas.
inline std::string NumberedTag(int i) { return "ECHO." + std::to_string(i); }
inline std::string NumberedBasePath(int i) { return "C:\\PB\\JAM\\AREA" + std::to_string(i); }

}  // namespace truvo::testing
