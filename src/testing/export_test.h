#pragma once

// A board with JAM areas of every kind a tag can meet, and a run on it through the test
// host, for the export's tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "export/run_driver.h"
#include "testing/board.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo::testing {

inline constexpr const char* kBanner = kTestBanner;
// The literal behind it ends in a NUL.
inline constexpr const char* kTaken = board::kTakenTossLog.data();

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Areas({
        AreaRecord(kJamArea, "C:\\PB\\JAM\\FIDO", "FIDONEWS"),
        AreaRecord(kHudsonArea, "C:\\PB\\HUDSON", "LOCAL"),
        AreaRecord(kJamArea, "C:\\PB\\JAM\\LINUX", "LINUX"),
        AreaRecord(kJamArea, "C:\\PB\\JAM\\LINUX2", "LINUX"),
        AreaRecord(kJamArea, "C:\\PB\\JAM\\EMPTY", ""),
        AreaRecord(kJamArea, "C:\\PB\\JAM\\SP", "SP  "),
    });
  }
  void Run() {
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    RunTruvo(host);
  }
  std::string Screen(int rows) {
    std::string text;
    for (int r = 1; r <= rows; ++r) text += host.screen()->Row(r) + "|";
    return text;
  }

  Board board;
  TestHost host{board.Environment(), std::make_unique<FakeTerminal>(80, 25)};
};

}  // namespace truvo::testing
