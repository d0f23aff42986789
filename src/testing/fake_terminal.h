#pragma once

#include <string>
#include <vector>

#include "platform/terminal.h"

namespace truvo::testing {

// A screen of W by H cells holding the bytes shown, with a cursor, scrolling like a text
// display. Show() insists that the bytes fit in the current row, as the console promises.
class FakeTerminal : public platform::Terminal {
 public:
  FakeTerminal(int width, int height, int start_column = 1);
  int Width() override { return width_; }
  int StartColumn() override;
  void Show(std::string_view bytes) override;
  void NewLine() override;
  void Clear() override;

  // Row r (from 1) with its trailing blanks removed.
  std::string Row(int r) const;
  int row() const { return row_; }
  int column() const { return column_; }
  int start_column_asks() const { return asks_; }
  int clears() const { return clears_; }

 private:
  int width_, height_;
  int row_ = 1, column_;
  int asks_ = 0, clears_ = 0;
  std::vector<std::string> cells_;
};

}  // namespace truvo::testing
