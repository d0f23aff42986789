#include "testing/board.h"

namespace truvo::testing {

Board::Board() {
  MakeDirectory(dir / "pb/jam");
  MakeDirectory(dir / "cwd");
  WriteFile(Pb(board::kConfigFile), ConfigRecord("C:\\PB\\JAM"));
  WriteFile(Pb(board::kAreasFile), "");
}

void Board::Areas(const std::vector<std::string>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += r;
  WriteFile(Pb(board::kAreasFile), bytes);
}

void Board::Toss(const std::string& bytes) { WriteFile(Pb(board::kTossLog), bytes); }

}  // namespace truvo::testing
