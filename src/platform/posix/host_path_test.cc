#include "platform/posix/host_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/posix/posix_host.h"
#include "testing/error_of.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

// A board kept the DOSBox way (upper-case directories) beside one kept the dosemu2 way
// (lower case), both on drive C; the run works in C:\PB.
class HostPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::canonical(dir.path()).string();
    MakeDirectory(root + "/PB/MSGBASE");
    MakeDirectory(root + "/pb2/msgbase");
    MakeDirectory(root + "/with space");
    WriteFile(root + "/plain", "p");
    environment = {
        "DOSDRIVE_C=" + root,
        "DOSDRIVE_D=" + root + "/PB//",  // however the variable ends
        "DOSDRIVE_E=",                   // set but empty: not mapped
        "DOSDRIVE_F=MSGBASE",            // relative to the current directory
        "DOSDRIVE_G=" + root + "/./pb2/.",
        "DOSDRIVE_H=" + root + "/pb2/msgbase",
        "DOSDRIVE_S=" + root + "/with space",
        "DOSDRIVE_T=" + root + "/new\tline",
    };
  }
  std::string Map(std::string_view name, char current_drive) {
    PosixHost host(environment, nullptr);
    if (current_drive != 0) host.ChangeDrive(std::string(1, current_drive) + ":\\PB\\");
    return host.HostPath(name);
  }

  TempDir dir;
  std::string root;
  std::vector<std::string> environment;
};

TEST_F(HostPathTest, MapsABasePathAsTheBoardFindsItsFiles) {
  struct Case {
    const char* name;
    char current_drive;
    const char* path;  // after the drive's directory; or the error number below
    int error;
  } cases[] = {
      // Directories as on disk, the base name as written.
      {"C:\\PB\\MSGBASE\\LINUX", 'C', "/PB/MSGBASE/LINUX", 0},
      {"c:\\pb\\msgbase\\linux", 'C', "/PB/MSGBASE/linux", 0},
      {"C:\\PB2\\MSGBASE\\Linux", 'C', "/pb2/msgbase/Linux", 0},
      {"C:/pb//MsgBase/LINUX", 'C', "/PB/MSGBASE/LINUX", 0},
      {"C:\\PB\\.\\NEW\\..\\MSGBASE\\LINUX", 'C', "/PB/MSGBASE/LINUX", 0},
      {"C:\\PB\\MSGBASE\\..\\..\\PLAIN", 'C', "/PLAIN", 0},
      // Directories that do not exist (yet) as spelled, whatever follows them.
      {"C:\\PB\\NEW\\JAM\\LINUX", 'C', "/PB/NEW/JAM/LINUX", 0},
      {"C:\\NEW\\..\\PB2\\LINUX", 'C', "/pb2/LINUX", 0},
      // No doubled or trailing "/" from the drive's variable.
      {"D:\\MSGBASE\\LINUX", 'C', "/PB/MSGBASE/LINUX", 0},
      {"D:LINUX", 'C', "/PB/LINUX", 0},
      {"G:\\MSGBASE\\LINUX", 'C', "/pb2/msgbase/LINUX", 0},
      // No drive: the current drive; relative: the current directory (C:\PB here).
      {"\\PB2\\MSGBASE\\LINUX", 'C', "/pb2/msgbase/LINUX", 0},
      {"MSGBASE\\LINUX", 'C', "/PB/MSGBASE/LINUX", 0},
      {"LINUX", 'C', "/PB/LINUX", 0},
      {"F:\\LINUX", 'C', "/PB/MSGBASE/LINUX", 0},
      {"MSGBASE\\C:LINUX", 'C', "/PB/MSGBASE/C:LINUX", 0},  // no drive in the middle
      {"NEW\\..\\C:\\LINUX", 'C', "/PB/C:/LINUX", 0},
      // Drives that are not mapped.
      {"E:\\PB\\LINUX", 'C', nullptr, 68},
      {"Q:\\PB\\LINUX", 'C', nullptr, 68},
      {"\\PB\\LINUX", 'E', nullptr, 68},
      // Leaving the drive, or the current directory.
      {"C:\\..\\LINUX", 'C', nullptr, 76},
      {"C:\\PB\\..\\..\\LINUX", 'C', nullptr, 76},
      {"..\\LINUX", 'C', nullptr, 76},
      {"MSGBASE\\..\\..\\LINUX", 'C', nullptr, 76},
      {"C:\\PLAIN\\SUB\\LINUX", 'C', nullptr, 76},  // a file where a directory should be
      // No base name, or a host path a scanner cannot read back as one path.
      {"C:\\PB\\MSGBASE\\", 'C', nullptr, 64},
      {"C:", 'C', nullptr, 64},
      {"", 'C', nullptr, 64},
      {"C:\\PB\\..", 'C', nullptr, 64},
      {"C:\\PB\\MSG BASE\\LINUX", 'C', nullptr, 64},
      {"C:\\PB\\MSGBASE\\LI\x01NUX", 'C', nullptr, 64},
      {"C:\\PB\\MSGBASE\\LI\x7fNUX", 'C', nullptr, 64},
      {"S:\\LINUX", 'C', nullptr, 64},
      {"T:\\LINUX", 'C', nullptr, 64},
  };
  ScopedWorkingDirectory cwd(root + "/PB");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    EXPECT_EQ(ErrorOf([&] { path = Map(c.name, c.current_drive); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(path, root + c.path);
    }
  }
}

// A board that names no drive (PROBOARD=/srv/pb) has host paths in its files already:
// they are found without regard to case, and ".." is the sysop's to use.
TEST_F(HostPathTest, HostPathsWithoutADrive) {
  ScopedWorkingDirectory cwd(root + "/PB");
  EXPECT_EQ(Map(root + "/pb/msgbase/Linux", 0), root + "/PB/MSGBASE/Linux");
  EXPECT_EQ(Map("MsgBase/LINUX", 0), root + "/PB/MSGBASE/LINUX");
  EXPECT_EQ(Map("../pb2/LINUX", 0), root + "/PB/../pb2/LINUX");
  EXPECT_EQ(Map("/LINUX", 0), "/LINUX");
}

// The base name as the base's files spell it, so that a scanner on the host finds the
// files (dosemu2 keeps them in lower case, while messages.pb may spell them in upper):
// the header file <base>.jhr in any letter case decides; without one, as written.
TEST_F(HostPathTest, TheBaseNameIsTheOneItsHeaderFileHasOnDisk) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in C:\PB2\MSGBASE
    const char* base;                // in messages.pb
    const char* written;
  } cases[] = {
      {"lower-case files", {"linux.jhr", "linux.jdt", "linux.jdx"}, "LINUX", "linux"},
      {"upper-case files", {"LINUX.JHR", "LINUX.JDT"}, "linux", "LINUX"},
      {"as written", {"Linux.jhr"}, "Linux", "Linux"},
      {"the extension's case does not count", {"linux.JHR"}, "LINUX", "linux"},
      {"an exact one wins", {"LINUX.jhr", "linux.jhr"}, "linux", "linux"},
      {"else the first in byte order", {"linux.jhr", "Linux.jhr"}, "LINUX", "Linux"},
      {"no header: as written", {"linux.jdt", "linux.jdx"}, "LINUX", "LINUX"},
      {"no file of the base", {"other.jhr"}, "LINUX", "LINUX"},
      {"a longer name is another base", {"linux2.jhr", "linu.jhr"}, "LINUX", "LINUX"},
      {"an empty directory", {}, "LINUX", "LINUX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root + "/pb2/msgbase");
    MakeDirectory(root + "/pb2/msgbase");
    for (const std::string& file : c.files) WriteFile(root + "/pb2/msgbase/" + file, "");
    EXPECT_EQ(Map(std::string("C:\\PB2\\MSGBASE\\") + c.base, 'C'),
              root + "/pb2/msgbase/" + c.written);
    // Through a relative name and a drive's own directory too.
    ScopedWorkingDirectory cwd(root + "/pb2");
    EXPECT_EQ(Map(std::string("MSGBASE\\") + c.base, 'C'), root + "/pb2/msgbase/" + c.written);
    EXPECT_EQ(Map(std::string("H:") + c.base, 'C'), root + "/pb2/msgbase/" + c.written);
  }
  // A directory that does not exist has no files: the name as written below it.
  EXPECT_EQ(Map("C:\\PB2\\NEW\\LINUX", 'C'), root + "/pb2/NEW/LINUX");
}

// A directory that cannot be listed raises its error rather than guess the name.
TEST_F(HostPathTest, ADirectoryThatCannotBeListedRaisesItsError) {
  WriteFile(root + "/pb2/msgbase/linux.jhr", "");
  EXPECT_EQ(Map("H:LINUX", 'C'), root + "/pb2/msgbase/linux");
  for (const auto& [err, number] : {std::pair{EACCES, 75}, {EIO, 72}, {EMFILE, 67}}) {
    SCOPED_TRACE(err);
    SyscallFaults faults({.index = 0, .err = err, .forever = true, .kind = Call::kFdopendir});
    EXPECT_EQ(ErrorOf([&] { Map("H:LINUX", 'C'); }), number);
    EXPECT_TRUE(faults.fired());
  }
}

// A run whose current directory is gone still maps every base that names its place.
TEST_F(HostPathTest, TheCurrentDirectoryIsAskedOnlyForRelativeNames) {
  ScopedWorkingDirectory in_board(root + "/PB");
  int asked = 0;
  JamHeaders headers;
  auto env = [this](std::string_view var) { return LookupEntry(environment, var); };
  auto cwd = [&] {
    ++asked;
    return root + "/PB";
  };
  EXPECT_EQ(HostPathOf("C:\\PB\\MSGBASE\\LINUX", env, 'C', cwd, headers),
            root + "/PB/MSGBASE/LINUX");
  EXPECT_EQ(HostPathOf("\\PB\\LINUX", env, 'C', cwd, headers), root + "/PB/LINUX");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(HostPathOf("F:\\LINUX", env, 'C', cwd, headers), root + "/PB/MSGBASE/LINUX");
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace truvo::platform
