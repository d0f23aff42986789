/*
 * Keeps a text screen in memory as rows of blank-filled cells and a cursor counted from 1, so that
 * tests can read back what was shown.
 */
#include "testing/fake_terminal.h"

#include <gtest/gtest.h>

namespace truvo::testing {

FakeTerminal::FakeTerminal(int width, int height, int start_column)
    : width_(width),
      height_(height),
      column_(start_column),
      cells_(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), ' ')) {}

int FakeTerminal::StartColumn() {
  ++asks_;
  return column_;
}

void FakeTerminal::Show(std::string_view bytes) {
  // Text may fill the last cell: 80 bytes from column 1 on an 80-wide row pass and leave the
  // cursor at 81. A failed check returns before the row changes.
  ASSERT_LE(column_ + static_cast<int>(bytes.size()) - 1, width_) << "text runs past the row";
  cells_[row_ - 1].replace(static_cast<std::size_t>(column_ - 1), bytes.size(), bytes);
  column_ += static_cast<int>(bytes.size());
}

void FakeTerminal::NewLine() {
  column_ = 1;
  if (row_ < height_) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(static_cast<std::size_t>(width_), ' ');
}

void FakeTerminal::Clear() {
  ++clears_;
  for (auto& row : cells_) row.assign(static_cast<std::size_t>(width_), ' ');
  row_ = 1;
  column_ = 1;
}

std::string FakeTerminal::Row(int r) const {
  std::string row = cells_[r - 1];
  // In a blank row the search gives npos, and npos + 1 is 0, so the whole row goes.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

}  // namespace truvo::testing
