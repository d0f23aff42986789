// Writes the bundled sample board: DIR/PB holds config.pro, messages.pb and echotoss.log,
// DIR/PB/msgbase is where echomail.jam goes. The board stores C:\PB paths, so DIR stands
// for drive C.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/board_records.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  using truvo::testing::AreaRecord;
  using truvo::testing::kHudsonArea;
  using truvo::testing::kJamArea;
  using truvo::testing::kSquishArea;
  const fs::path board = fs::path(argv[1]) / "pb";
  fs::create_directories(board / "msgbase");
  auto write = [&board](const char* name, const std::string& bytes) {
    std::ofstream(board / name, std::ios::binary) << bytes;
  };
  write("config.pro", truvo::testing::ConfigRecord("C:\\PB\\MSGBASE\\"));
  write("messages.pb",
        AreaRecord(kHudsonArea, "C:\\PB\\MSGBASE\\LOCAL", "") +              // Hudson base, local
            AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\FIDONEWS", "FIDONEWS") +  // JAM
            AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\NETMAIL", "") +           // JAM, no echo tag
            AreaRecord(kSquishArea, "C:\\PB\\MSGBASE\\SQUISH",
                       "SQUISH_ECHO") +  // Squish: never listed
            AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\LINUX", "LINUX.GENERAL") +  // JAM
            AreaRecord(kJamArea, "C:\\PB\\MSGBASE\\PROBOARD", "PB_SUPPORT"));  // JAM
  write("echotoss.log", "LINUX.GENERAL\r\nFIDONEWS\r\nUNKNOWN.ECHO\r\nLINUX.GENERAL\r\n");
  return 0;
}
