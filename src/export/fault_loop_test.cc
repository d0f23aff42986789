// The whole run with each system call of a clean run failed in turn, with every errno it
// can give, once and from then on, and with short transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "export/run_driver.h"
#include "testing/board.h"
#include "testing/board_records.h"
#include "testing/run_process.h"
#include "testing/syscall_faults.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace truvo {
namespace {

using namespace truvo::testing;

// How a board's files are spelled on the host (DOSBox writes upper case, dosemu lower),
// how its toss log's lines end, and whether its run log ends in a DOS end-of-file mark.
struct LoopBoard {
  const char* label;
  std::string pb, config, messages, toss, jam, log;
  const char* toss_bytes;
  bool ctrl_z = false;
};

void PrintTo(const LoopBoard& board, std::ostream* out) { *out << board.label; }

// Spelled by a DOS program, it ends in a line end; by a Linux tool, its last line has none.
constexpr char kDosToss[] = "FIDONEWS\r\nNOPE\r\nLINUX\r\n";
constexpr char kLinuxToss[] = "FIDONEWS\nNOPE\nLINUX";

LoopBoard Upper(const char* label, const char* toss) {
  return {label,       "PB", "CONFIG.PRO", "MESSAGES.PB", "ECHOTOSS.LOG", "JAM/ECHOMAIL.JAM",
          "TRUVO.LOG", toss};
}
LoopBoard Lower(const char* label, const char* toss) {
  return {label,       "pb", "config.pro", "messages.pb", "echotoss.log", "jam/echomail.jam",
          "truvo.log", toss};
}
const LoopBoard kBoards[] = {
    Upper("UpperDos", kDosToss),
    Upper("UpperLinux", kLinuxToss),
    Lower("LowerDos", kDosToss),
    Lower("LowerLinux", kLinuxToss),
    [] {
      LoopBoard board = Upper("UpperDosCtrlZ", kDosToss);
      board.ctrl_z = true;
      return board;
    }(),
};

constexpr char kOldJam[] = "C:\\PB\\JAM\\OLD\r\n";
constexpr char kOldLog[] = "----- 03-06-2026 -----\r\nProcessing: C:\\PB\\JAM\\OLD\r\n";
const std::string kNotFoundEntry = std::string(kTestBanner) + "Error: File Not Found\r\n";
// echotoss.log once a run has handed it over; truvo spells it so on every board.
constexpr char kTakenName[] = "TRUVO.TOS";
// The board's lock file, as truvo spells it on every board.
constexpr char kLockName[] = "TRUVO.LCK";

using Files = std::map<std::string, std::string>;  // path under the board's root -> bytes

struct Outcome {
  Files files;
  std::vector<Call> trace;
  bool fired = false;
  std::string escaped;  // what got out of the run, if anything did
};

// The lines of `bytes`, in any order.
std::set<std::string> LineSet(const std::string& bytes) {
  const std::vector<std::string> lines = CrLfLines(bytes);
  return {lines.begin(), lines.end()};
}

class FaultLoop {
 public:
  explicit FaultLoop(const LoopBoard& s) : s_(s) {}

  std::string Pb(const std::string& name) const { return "c/" + s_.pb + "/" + name; }
  std::string Toss() const { return Pb(s_.toss); }
  std::string Taken() const { return Pb(kTakenName); }
  std::string Jam() const { return Pb(s_.jam); }
  std::string Log() const { return Pb(s_.log); }
  std::string OldLog() const { return kOldLog + std::string(s_.ctrl_z ? "\x1a" : ""); }

  // With `handed_over`, the toss log is where a run killed after the hand-over left it.
  void LayOut(const TempDir& dir, bool handed_over = false) const {
    MakeDirectory(dir / std::filesystem::path(Pb(s_.jam)).parent_path().string());
    MakeDirectory(dir / "cwd");
    WriteFile(dir / Pb(s_.config), ConfigRecord("C:\\PB\\JAM"));
    WriteFile(dir / Pb(s_.messages), AreaRecord(kJamArea, "C:\\PB\\JAM\\FIDO", "FIDONEWS") +
                                         AreaRecord(kHudsonArea, "C:\\PB\\HUDSON", "LINUX") +
                                         AreaRecord(kJamArea, "C:\\PB\\JAM\\LINUX", "LINUX"));
    WriteFile(dir / (handed_over ? Taken() : Toss()), s_.toss_bytes);
    WriteFile(dir / Pb(s_.jam), kOldJam);
    WriteFile(dir / Pb(s_.log), OldLog());
  }

  // Runs truvo on `dir` under `fault` and takes every file afterwards.
  Outcome Run(const TempDir& dir, Fault fault) const {
    Outcome outcome;
    {
      ScopedWorkingDirectory cwd(dir / "cwd");
      TestHost host({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir / "c"});
      SyscallFaults faults(fault);
      try {
        RunTruvo(host);
      } catch (const std::exception& e) {
        outcome.escaped = e.what();
      } catch (...) {
        outcome.escaped = "an exception";
      }
      outcome.trace = faults.trace();
      outcome.fired = faults.fired();
    }
    outcome.files = Snapshot(dir);
    return outcome;
  }

  // Runs truvo on `dir` in a child process that ends at the system call numbered `index`,
  // as a kill would end it there; "" when it did so.
  std::string RunEndedAt(const TempDir& dir, int index) const {
    const ChildEnd ended = RunInChild([&] {
      ScopedWorkingDirectory cwd(dir / "cwd");
      TestHost host({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir / "c"});
      SyscallFaults faults(EndAt(index), false);
      RunTruvo(host);
      return 0;
    });
    return ended.exit_code == kEndedAtFault ? "" : "the run did not reach the call";
  }

  static Files Snapshot(const TempDir& dir) { return testing::Snapshot(dir.path()); }

  // What is wrong with `got`, the files after a run that failed or was ended on the way,
  // against the clean run and the board before it; empty when every promise holds. A run
  // never writes into echotoss.log: it is there as it was, or handed over whole, or gone
  // once its whole export is in place; the exports only grow towards the clean run's.
  std::string Broken(Files got, const Files& before, const Files& clean, bool not_found_ok) const {
    const std::string toss = Toss(), taken = Taken(), jam = Jam(), log = Log();
    const bool toss_kept = got.count(toss) != 0, taken_kept = got.count(taken) != 0;
    const std::string& jam_bytes = got[jam];
    const std::string& log_bytes = got[log];
    const bool exported_whole = jam_bytes == clean.at(jam) && log_bytes == clean.at(log);
    // The old run log as it was, Ctrl-Z and all, or whole new lines written over its end.
    const bool old_log = log_bytes == OldLog();
    // Each promise, by what is said when it breaks; the first broken one is reported.
    const std::pair<const char*, bool> promises[] = {
        {"echotoss.log both kept and handed over", !(toss_kept && taken_kept)},
        {"echotoss.log changed", !toss_kept || got.at(toss) == s_.toss_bytes},
        {"the handed-over file changed", !taken_kept || got.at(taken) == s_.toss_bytes},
        {"echotoss.log deleted without the whole export",
         toss_kept || taken_kept || exported_whole},
        {"echomail.jam is no prefix of the clean one",
         jam_bytes == kOldJam || clean.at(jam).starts_with(jam_bytes)},
        {"the run log is no prefix of the clean one",
         old_log || (log_bytes.starts_with(kOldLog) && clean.at(log).starts_with(log_bytes))},
        {"the old run log lost its Ctrl-Z", old_log || log_bytes.size() >= OldLog().size()},
        {"a line cut short", (jam_bytes.empty() || jam_bytes.ends_with("\r\n")) &&
                                 (old_log || log_bytes.ends_with("\r\n"))},
    };
    for (const auto& [broken, holds] : promises) {
      if (!holds) return broken;
    }
    if (got.count("cwd/truvo.err")) {
      if (got["cwd/truvo.err"] != kNotFoundEntry || !not_found_ok) {
        return "truvo.err written without a file not found";
      }
      got.erase("cwd/truvo.err");
    }
    got.erase(toss);
    got.erase(taken);
    // The board's lock file, which a run makes (empty) before anything else, is the one
    // file a run may leave new.
    if (auto lock = got.find(Pb(kLockName)); lock != got.end() && !before.count(lock->first)) {
      if (!lock->second.empty()) return "wrote into the lock file";
      got.erase(lock);
    }
    Files expected = before;
    expected.erase(toss);
    expected.erase(taken);
    for (auto& [path, bytes] : got) {
      if (!expected.count(path)) return "created " + path;
      if (path != jam && path != log && bytes != expected[path]) return "changed " + path;
    }
    if (got.size() != expected.size()) return "a file vanished";
    return "";
  }

  // Runs truvo again, without faults, on a board where `got` left the tags waiting: it
  // must deliver every tag the clean run delivers, and leave nothing waiting.
  std::string NextRunDoesTheRest(const TempDir& dir, const Files& got, const Files& clean) const {
    const Outcome next = Run(dir, {});
    if (!next.escaped.empty()) return "the next run escaped: " + next.escaped;
    if (next.files.count(Toss()) || next.files.count(Taken())) {
      return "the next run leaves tags waiting";
    }
    auto error_log = [](const Files& files) {
      auto it = files.find("cwd/truvo.err");
      return it == files.end() ? std::string() : it->second;
    };
    if (error_log(next.files) != error_log(got)) return "the next run finds nothing";
    const auto listed = LineSet(next.files.at(Jam()));
    if (listed != LineSet(clean.at(Jam()))) return "the next run does not do the rest";
    return "";
  }

  const LoopBoard& s_;
};

// The errnos each call can give, as its manual lists them (and EINTR and EAGAIN
// everywhere, since an interrupted or busy call must never change the outcome).
std::vector<int> ErrnosOf(Call call) {
  switch (call) {
    case Call::kOpen:
    case Call::kOpenat:
      return {ENOENT,  EACCES, EPERM,  EINTR,  EAGAIN,    EMFILE,  ENFILE,       ENOMEM,
              EIO,     ENOSPC, EDQUOT, EROFS,  ELOOP,     ENOTDIR, ENAMETOOLONG, EISDIR,
              ETXTBSY, EBUSY,  ENXIO,  ENODEV, EOVERFLOW, EFBIG,   EINVAL};
    case Call::kClose:
      return {EIO, EINTR, EBADF, ENOSPC, EDQUOT};
    case Call::kRead:
      return {EINTR, EAGAIN, EIO, EISDIR, EBADF, EINVAL, ENOMEM};
    case Call::kPread:
      return {EINTR, EAGAIN, EIO, EISDIR, EBADF, EINVAL, ENOMEM, ESPIPE, EOVERFLOW, ENXIO};
    case Call::kWrite:
      return {EINTR, EAGAIN, EIO, ENOSPC, EDQUOT, EFBIG, EPIPE, EBADF, EINVAL, EPERM};
    case Call::kLseek:
      return {EINVAL, EOVERFLOW, EBADF, ESPIPE, ENXIO, EINTR};
    case Call::kFstat:
    case Call::kLstat:
    case Call::kFstatat:
      return {EIO, ENOMEM, EOVERFLOW, EACCES, EBADF, ENOENT, ELOOP, ENOTDIR, ENAMETOOLONG, EINTR};
    case Call::kFtruncate:
      return {EINTR, EIO, EFBIG, EPERM, EROFS, EINVAL, EACCES, ETXTBSY};
    case Call::kFcntl:
      return {EINTR, EBADF, EINVAL, EPERM, EAGAIN};
    case Call::kOpendir:
    case Call::kFdopendir:
      return {EACCES, EMFILE, ENFILE, ENOMEM, ENOENT, ENOTDIR, EIO, EINTR};
    case Call::kReadlinkat:
      return {EACCES, EINVAL, EIO, ELOOP, ENOENT, ENOMEM, ENOTDIR, EINTR};
    case Call::kReaddir:
      return {EIO, ENOMEM, EACCES, EINTR, ENOENT, EINVAL, EBADF, EOVERFLOW, EAGAIN};
    case Call::kClosedir:
      return {EBADF, EIO, EINTR};
    case Call::kUnlinkat:
      return {EACCES, EPERM,  EBUSY, EIO,    ENOENT,  EROFS,
              EINTR,  ENOMEM, ELOOP, EISDIR, ENOTDIR, ETXTBSY};
    case Call::kRenameat2:
      return {EACCES, EPERM,   EBUSY,  EIO,    ENOENT, EROFS,  EINTR,  ENOMEM, ELOOP,
              EISDIR, ENOTDIR, EEXIST, EINVAL, EXDEV,  ENOSPC, EDQUOT, EMLINK, ENOTEMPTY};
    case Call::kFaccessat:
      return {EACCES, EROFS, EIO, ENOMEM, ELOOP, ENOENT, ETXTBSY, EINTR};
    case Call::kFdatasync:
    case Call::kFsync:
      return {EIO, ENOSPC, EDQUOT, EINVAL, EROFS, EINTR, EBADF};
    case Call::kLockRange:
      return {EINTR, EAGAIN, EACCES, ENOLCK, EBADF, EINVAL, EDEADLK};
    case Call::kFchmod:
      return {EPERM, EROFS, EIO, EINTR};
    case Call::kUmask:
      return {};  // cannot fail
    case Call::kNanosleep:
      return {EINTR, EINVAL};
    default:
      return {EINTR, EIO, EINVAL};
  }
}

// Faults after which the run must come out exactly as the clean run: an interruption, a
// busy call once, or fewer bytes than asked.
bool MustNotMatter(const Fault& fault) {
  return fault.effect == Effect::kShortTransfer ||
         (!fault.forever && (fault.err == EINTR || fault.err == EAGAIN));
}

// Every fault to inject into a run whose clean trace is `trace`: each call failed with
// every errno it can give, once and from then on, or made to transfer fewer bytes.
std::vector<Fault> FaultsFor(const std::vector<Call>& trace) {
  std::vector<Fault> faults;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    for (bool forever : {false, true}) {
      for (int err : ErrnosOf(trace[i])) {
        faults.push_back({static_cast<int>(i), err, forever, std::nullopt, Effect::kFails});
      }
      if (Transfers(trace[i])) faults.push_back(ShortTransfer(static_cast<int>(i), forever));
    }
  }
  return faults;
}

class FaultLoopTest : public ::testing::TestWithParam<LoopBoard> {
 protected:
  void SetUp() override {
    LayOut(dir);
    Clean(dir);
  }
  // The board laid out in `d` before and after a run without faults.
  void Clean(const TempDir& d) {
    before = FaultLoop::Snapshot(d);
    clean = loop.Run(d, {});
    ASSERT_EQ(clean.files.at(loop.Jam()), "C:\\PB\\JAM\\FIDO\r\nC:\\PB\\JAM\\LINUX\r\n");
    ASSERT_EQ(clean.files.at(loop.Log()), std::string(kOldLog) + std::string(kTestBanner) +
                                              "Processing: C:\\PB\\JAM\\FIDO\r\n"
                                              "Processing: C:\\PB\\JAM\\LINUX\r\n");
    ASSERT_EQ(clean.files.count(loop.Toss()), 0u);
    ASSERT_EQ(clean.files.count(loop.Taken()), 0u);
  }
  void LayOut(const TempDir& d) const { loop.LayOut(d, handed_over); }
  void Report(const char* what, std::size_t runs, const std::vector<std::string>& broken) {
    std::string report;
    for (std::size_t k = 0; k < broken.size() && k < 30; ++k) report += broken[k] + "\n";
    EXPECT_TRUE(broken.empty()) << broken.size() << " of " << runs << " " << what
                                << " broke a promise:\n"
                                << report;
    std::cout << GetParam().label << " board: " << clean.trace.size() << " calls, " << runs << " "
              << what << ", " << broken.size() << " broken\n";
  }
  void EndAtEveryCall();
  static std::string Name(std::size_t i, Call call) {
    return "call " + std::to_string(i) + " " + std::string(CallName(call));
  }

  FaultLoop loop{GetParam()};
  bool handed_over = false;
  TempDir dir;
  Files before;
  Outcome clean;
};

// Each system call of a clean run failed in turn: no promise breaks, and the next run
// does the rest of the job.
TEST_P(FaultLoopTest, EveryCallFailingWithEveryErrno) {
  const std::vector<Fault> faults = FaultsFor(clean.trace);
  std::vector<std::string> broken;
  for (const Fault& fault : faults) {
    TempDir run_dir;
    LayOut(run_dir);
    const Outcome got = loop.Run(run_dir, fault);
    std::string what = got.escaped.empty()
                           ? loop.Broken(got.files, before, clean.files,
                                         fault.effect == Effect::kFails && fault.err == ENOENT)
                           : "escaped: " + got.escaped;
    if (what.empty() && MustNotMatter(fault) && got.files != clean.files) {
      what = "differs from the clean run";
    }
    if (what.empty() && (got.files.count(loop.Toss()) || got.files.count(loop.Taken()))) {
      what = loop.NextRunDoesTheRest(run_dir, got.files, clean.files);
    }
    if (!what.empty()) {
      broken.push_back(
          Name(fault.index, clean.trace[fault.index]) + " " +
          (fault.effect == Effect::kShortTransfer ? "short transfer" : std::strerror(fault.err)) +
          (fault.forever ? " for ever" : " once") + ": " + what);
    }
  }
  Report("injections", faults.size(), broken);
}

// The run ended at each system call of a clean run in turn, as a kill ends it: every tag
// still waits (in echotoss.log or under the name it was handed over under) unless the
// run had its whole export in place and had then deleted the file the tag came from, and
// the next run delivers every tag and leaves nothing waiting.
TEST_P(FaultLoopTest, EndedAtEveryCall) { EndAtEveryCall(); }

// The same for a run that finds what a run ended after the hand-over left.
TEST_P(FaultLoopTest, EndedAtEveryCallWhileFinishingAnEarlierRun) {
  handed_over = true;
  TempDir left;
  LayOut(left);
  Clean(left);
  EndAtEveryCall();
}

void FaultLoopTest::EndAtEveryCall() {
  const auto last_unlink = std::find(clean.trace.rbegin(), clean.trace.rend(), Call::kUnlinkat);
  ASSERT_NE(last_unlink, clean.trace.rend());
  const std::size_t deleted_at = static_cast<std::size_t>(clean.trace.rend() - last_unlink) - 1;
  std::vector<std::string> broken;
  for (std::size_t i = 0; i < clean.trace.size(); ++i) {
    TempDir run_dir;
    LayOut(run_dir);
    std::string what = loop.RunEndedAt(run_dir, static_cast<int>(i));
    const Files got = FaultLoop::Snapshot(run_dir);
    const bool waiting = got.count(loop.Toss()) || got.count(loop.Taken());
    if (what.empty()) what = loop.Broken(got, before, clean.files, false);
    if (what.empty() && !waiting && i <= deleted_at) what = "tags stopped waiting too early";
    if (what.empty() && waiting) what = loop.NextRunDoesTheRest(run_dir, got, clean.files);
    if (!what.empty()) broken.push_back(Name(i, clean.trace[i]) + ": " + what);
  }
  Report("ends", clean.trace.size(), broken);
}

INSTANTIATE_TEST_SUITE_P(FourBoards, FaultLoopTest, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace truvo
