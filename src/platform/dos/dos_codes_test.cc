#include "platform/dos/dos_codes.h"

#include <gtest/gtest.h>

namespace truvo::platform {
namespace {

// The DOS condition table: every code from 0 to 40.
TEST(DosTable, MapsEveryConditionCode) {
  const int expected[41] = {
      51,  75, 53, 76, 67, 75, 51, 241, 7,  241,  // 0-9
      241, 51, 51, 51, 68, 68, 75, 74,  53, 70,   // 10-19
      68,  71, 51, 72, 51, 72, 72, 72,  27, 72,   // 20-29
      72,  57, 70, 70, 75, 75, 75, 75,  75, 75,   // 30-39
      75,                                         // 40
  };
  for (int code = 0; code <= 40; ++code) {
    EXPECT_EQ(Value(ErrorNumberForDosCode(code)), expected[code]) << "code " << code;
  }
}

}  // namespace
}  // namespace truvo::platform
