#include "testing/board.h"

namespace truvo::testing {

Board::Board() {
  MakeDirectory(dir / "pb/jam");
  MakeDirectory(dir / "cwd");
  WriteFile(Pb("config.pro"), ConfigRecord("C:\\PB\\JAM"));
  WriteFile(Pb("messages.pb"), "");
}

void Board::Areas(const std::vector<std::string>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += r;
  WriteFile(Pb("messages.pb"), bytes);
}

void Board::Toss(const std::string& bytes) { WriteFile(Pb("echotoss.log"), bytes); }

}  // namespace truvo::testing
