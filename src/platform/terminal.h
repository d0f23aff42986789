#pragma once

#include <string_view>

namespace truvo::platform {

// A text screen with a cursor. Wrapping and line ends are decided by the caller; the
// screen scrolls by itself when a line end leaves the bottom row.
class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual int Width() = 0;
  // The column (from 1) where the cursor stood when the utility first wrote.
  virtual int StartColumn() = 0;
  // Shows each byte as one cell holding its glyph; the caller keeps the bytes within the
  // current row. No byte ever acts as a control.
  virtual void Show(std::string_view bytes) = 0;
  // Column 1 of the next row, scrolling at the bottom.
  virtual void NewLine() = 0;
  // Blank screen, cursor at row 1, column 1.
  virtual void Clear() = 0;
};

}  // namespace truvo::platform
