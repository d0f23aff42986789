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

  void Areas(const std::vector<std::string>& records);
  void Toss(const std::string& bytes);

  std::vector<std::string> Environment() const {
    return {"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir.path()};
  }

  TempDir dir;
};

// The tag and the base path of area `i` of a board of numbered areas.
inline std::string NumberedTag(int i) { return "ECHO." + std::to_string(i); }
inline std::string NumberedBasePath(int i) { return "C:\\PB\\JAM\\AREA" + std::to_string(i); }

}  // namespace truvo::testing
