#pragma once

#include <memory>
#include <string_view>

#include "platform/terminal.h"
#include "platform/win/win_handle.h"

namespace truvo::platform {

// The console the process is attached to (CONOUT$, whatever standard output is), written
// through WriteConsoleW with the glyph of code page 437 for each byte, as the DOS screen
// shows them, whatever code page the console has. None when there is no console.
class WinConsole : public Terminal {
 public:
  static std::unique_ptr<Terminal> Open();
  ~WinConsole() override;
  int Width() override { return width_; }
  int StartColumn() override { return start_column_; }
  void Show(std::string_view bytes) override;
  void NewLine() override;
  void Clear() override;

 private:
  WinConsole(WinHandle out, DWORD mode, int width, int start_column);
  void Send(std::wstring_view text);
  WinHandle out_;
  DWORD mode_;  // the console's output mode before, given back at the end
  int width_;
  int start_column_;
  bool broken_ = false;  // a text could not be delivered: the rest of the run is silent
};

}  // namespace truvo::platform
