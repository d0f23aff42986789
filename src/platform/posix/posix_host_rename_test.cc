// Renaming a board file that the run has open, within its directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "platform/posix/posix_host.h"
#include "platform/sys/syscalls.h"
#include "testing/error_of.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"

namespace truvo::platform {
namespace {

using namespace truvo::testing;

// The file open under the handle gets the new name, and only that file; a name that is
// taken, in any case, is never replaced.
TEST(PosixHostRename, MovesOnlyTheOpenFileAndNeverOntoATakenName) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> meanwhile;  // after the open, before the rename
    int error;                                      // 0: none
    Renamed renamed;                   // what the rename answers (kOtherFile: it raised)
    std::string old_after, new_after;  // what each name holds then ("<none>": nothing)
  } cases[] = {
      {"plain", [](const TempDir&) {}, 0, Renamed::kRenamed, "<none>", "TAGS"},
      {"the old name now another file",
       [](const TempDir& d) {
         WriteFile(d / "new", "OTHER");
         std::filesystem::rename(d / "new", d / "pb/echotoss.log");
       },
       0, Renamed::kOtherFile, "OTHER", "<none>"},
      {"the new name taken", [](const TempDir& d) { WriteFile(d / "pb/TRUVO.TOS", "KEEP"); }, 75,
       Renamed::kOtherFile, "TAGS", "KEEP"},
      {"the new name taken in another case",
       [](const TempDir& d) { WriteFile(d / "pb/truvo.tos", "KEEP"); }, 75, Renamed::kOtherFile,
       "TAGS", "<none>"},
      // Deleted by another program since it was opened: an answer, not a failure.
      {"the file gone", [](const TempDir& d) { std::filesystem::remove(d / "pb/echotoss.log"); }, 0,
       Renamed::kGone, "<none>", "<none>"},
      // A file that could not be deleted afterwards is not taken over.
      {"read-only", [](const TempDir& d) { chmod((d / "pb/echotoss.log").c_str(), 0444); }, 75,
       Renamed::kOtherFile, "TAGS", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeDirectory(dir / "pb");
    WriteFile(dir / "pb/echotoss.log", "TAGS");
    PosixHost host({"DOSDRIVE_C=" + dir.path()}, nullptr);
    const Handle h = host.Open("C:\\PB\\ECHOTOSS.LOG", Access::kRead, IfMissing::kFail);
    c.meanwhile(dir);
    Renamed renamed = Renamed::kOtherFile;
    long dir_syncs = 0;
    {
      SyscallFaults counting;
      EXPECT_EQ(ErrorOf([&] { renamed = host.Rename("C:\\PB\\ECHOTOSS.LOG", "TRUVO.TOS", h); }),
                c.error);
      dir_syncs = counting.count(Call::kFsync);
    }
    EXPECT_EQ(renamed, c.renamed);
    EXPECT_EQ(dir_syncs, c.renamed == Renamed::kRenamed ? 1 : 0);
    EXPECT_EQ(ReadIfThere(dir / "pb/echotoss.log"), c.old_after);
    EXPECT_EQ(ReadIfThere(dir / "pb/TRUVO.TOS"), c.new_after);
    host.Close(h);
  }
}

// Another program puts a new file under the old name between the look and the move: the
// move takes that file, sees it is not the open one, and gives it its name back.
const TempDir* racing = nullptr;
int RenameAfterANewFileArrives(int old_dir, const char* old_path, int new_dir, const char* new_path,
                               unsigned flags) {
  if (const TempDir* dir = std::exchange(racing, nullptr)) {
    WriteFile(*dir / "new", "OTHER");
    std::filesystem::rename(*dir / "new", *dir / "pb/echotoss.log");
  }
  return RealSyscalls().renameat2(old_dir, old_path, new_dir, new_path, flags);
}

TEST(PosixHostRename, ANewFileMovedByMistakeGetsItsNameBack) {
  TempDir dir;
  MakeDirectory(dir / "pb");
  WriteFile(dir / "pb/echotoss.log", "TAGS");
  PosixHost host({"DOSDRIVE_C=" + dir.path()}, nullptr);
  const Handle h = host.Open("C:\\PB\\echotoss.log", Access::kRead, IfMissing::kFail);
  racing = &dir;
  sys.renameat2 = RenameAfterANewFileArrives;
  Renamed renamed = Renamed::kRenamed;
  const int error = ErrorOf([&] { renamed = host.Rename("C:\\PB\\echotoss.log", "TRUVO.TOS", h); });
  sys = RealSyscalls();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(renamed, Renamed::kOtherFile);
  EXPECT_EQ(ReadFile(dir / "pb/echotoss.log"), "OTHER");
  EXPECT_FALSE(Exists(dir / "pb/TRUVO.TOS"));
  host.Close(h);
}

// On a file system without RENAME_NOREPLACE the same mistake meets a board that has just
// started a fresh echotoss.log: the move back must not replace it. The moved file stays
// under the new name for the next run; nothing is lost.
int calls_without_noreplace = 0;
int RenameWithoutNoReplace(int old_dir, const char* old_path, int new_dir, const char* new_path,
                           unsigned flags) {
  ++calls_without_noreplace;
  if (flags & RENAME_NOREPLACE) {
    if (calls_without_noreplace == 1) {
      WriteFile(*racing / "new", "OTHER");
      std::filesystem::rename(*racing / "new", *racing / "pb/echotoss.log");
    } else {
      WriteFile(*racing / "pb/echotoss.log", "FRESH");
    }
    errno = EINVAL;
    return -1;
  }
  return RealSyscalls().renameat2(old_dir, old_path, new_dir, new_path, flags);
}

TEST(PosixHostRename, AMoveBackNeverReplacesAFreshTossLog) {
  TempDir dir;
  MakeDirectory(dir / "pb");
  WriteFile(dir / "pb/echotoss.log", "TAGS");
  PosixHost host({"DOSDRIVE_C=" + dir.path()}, nullptr);
  const Handle h = host.Open("C:\\PB\\echotoss.log", Access::kRead, IfMissing::kFail);
  racing = &dir;
  calls_without_noreplace = 0;
  sys.renameat2 = RenameWithoutNoReplace;
  Renamed renamed = Renamed::kRenamed;
  const int error = ErrorOf([&] { renamed = host.Rename("C:\\PB\\echotoss.log", "TRUVO.TOS", h); });
  sys = RealSyscalls();
  racing = nullptr;
  EXPECT_EQ(error, 0);
  EXPECT_EQ(renamed, Renamed::kOtherFile);
  EXPECT_EQ(ReadIfThere(dir / "pb/echotoss.log"), "FRESH");
  EXPECT_EQ(ReadIfThere(dir / "pb/TRUVO.TOS"), "OTHER");
  host.Close(h);
}

TEST(PosixHostRename, ANewNameThatIsNoNameInTheSameDirectoryIsRefused) {
  TempDir dir;
  WriteFile(dir / "echotoss.log", "TAGS");
  PosixHost host({"DOSDRIVE_C=" + dir.path()}, nullptr);
  const Handle h = host.Open("C:\\echotoss.log", Access::kRead, IfMissing::kFail);
  for (const char* name : {"", "SUB\\TRUVO.TOS", "..\\TRUVO.TOS", "TRUVO.*"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(ErrorOf([&] { host.Rename("C:\\echotoss.log", name, h); }), 0);
    EXPECT_EQ(ReadFile(dir / "echotoss.log"), "TAGS");
  }
  host.Close(h);
}

}  // namespace
}  // namespace truvo::platform
