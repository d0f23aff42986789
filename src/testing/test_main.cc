// main() of the test binaries: GoogleTest, with the system-log slot taken from syslog first.
#include <gtest/gtest.h>

#include "testing/system_log.h"

int main(int argc, char** argv) {
  truvo::testing::KeepTestsFromTheSystemLog();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
