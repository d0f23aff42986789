// The whole run with each system call of a clean run failed in turn, with every errno it
// can give, once and from then on, and with short transfers.
#include "export/run_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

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
constexpr char kNotFoundEntry[] = "----- 03-07-2026 -----\r\nError: File Not Found\r\n";
// echotoss.log once a run has handed it over; truvo spells it so on every board.
constexpr char kTakenName[] = "TRUVO.TOS";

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
    WriteFile(dir / Pb(s_.messages), AreaRecord(3, "C:\\PB\\JAM\\FIDO", "FIDONEWS") +
                                         AreaRecord(0, "C:\\PB\\HUDSON", "LINUX") +
                                         AreaRecord(3, "C:\\PB\\JAM\\LINUX", "LINUX"));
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
      Fault end;
      end.index = index;
      end.end_process = true;
      SyscallFaults faults(end, false);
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
    if (toss_kept && taken_kept) return "echotoss.log both kept and handed over";
    if (toss_kept && got[toss] != s_.toss_bytes) return "echotoss.log changed";
    if (taken_kept && got[taken] != s_.toss_bytes) return "the handed-over file changed";
    if (!toss_kept && !taken_kept && (got[jam] != clean.at(jam) || got[log] != clean.at(log))) {
      return "echotoss.log deleted without the whole export";
    }
    const std::string& jam_bytes = got[jam];
    if (jam_bytes != kOldJam && !clean.at(jam).starts_with(jam_bytes)) {
      return "echomail.jam is no prefix of the clean one";
    }
    // The old run log as it was, Ctrl-Z and all, or whole new lines written over its end.
    const std::string& log_bytes = got[log];
    const bool old_log = log_bytes == OldLog();
    if (!old_log && (!log_bytes.starts_with(kOldLog) || !clean.at(log).starts_with(log_bytes))) {
      return "the run log is no prefix of the clean one";
    }
    if (!old_log && log_bytes.size() < OldLog().size()) return "the old run log lost its Ctrl-Z";
    if (!(jam_bytes.empty() || jam_bytes.ends_with("\r\n")) ||
        !(old_log || log_bytes.ends_with("\r\n"))) {
      return "a line cut short";
    }
    if (got.count("cwd/truvo.err")) {
      if (got["cwd/truvo.err"] != kNotFoundEntry || !not_found_ok) {
        return "truvo.err written without a file not found";
      }
      got.erase("cwd/truvo.err");
    }
    got.erase(toss);
    got.erase(taken);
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
      return {EINTR, EAGAIN, EIO, EISDIR, EBADF, EINVAL, ENOMEM, 0};
    case Call::kPread:
      return {EINTR, EAGAIN, EIO, EISDIR, EBADF, EINVAL, ENOMEM, ESPIPE, EOVERFLOW, ENXIO, 0};
    case Call::kWrite:
      return {EINTR, EAGAIN, EIO, ENOSPC, EDQUOT, EFBIG, EPIPE, EBADF, EINVAL, EPERM, 0};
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
    case Call::kFlock:
      return {EINTR, EWOULDBLOCK, ENOLCK, EBADF, EINVAL};
    case Call::kNanosleep:
      return {EINTR, EINVAL};
    default:
      return {EINTR, EIO, EINVAL};
  }
}

// Faults after which the run must come out exactly as the clean run: an interruption, a
// busy call once, or fewer bytes than asked.
bool MustNotMatter(const Fault& fault) {
  return fault.err == 0 || (!fault.forever && (fault.err == EINTR || fault.err == EAGAIN));
}

// Every fault to inject into a run whose clean trace is `trace`: each call failed with
// every errno it can give, once and from then on, or made to transfer fewer bytes.
std::vector<Fault> FaultsFor(const std::vector<Call>& trace) {
  std::vector<Fault> faults;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    for (int err : ErrnosOf(trace[i])) {
      for (bool forever : {false, true}) {
        faults.push_back({static_cast<int>(i), err, forever, std::nullopt});
      }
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
    ASSERT_EQ(clean.files.at(loop.Log()),
              std::string(kOldLog) +
                  "----- 03-07-2026 -----\r\nProcessing: C:\\PB\\JAM\\FIDO\r\n"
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
                           ? loop.Broken(got.files, before, clean.files, fault.err == ENOENT)
                           : "escaped: " + got.escaped;
    if (what.empty() && MustNotMatter(fault) && got.files != clean.files) {
      what = "differs from the clean run";
    }
    if (what.empty() && (got.files.count(loop.Toss()) || got.files.count(loop.Taken()))) {
      what = loop.NextRunDoesTheRest(run_dir, got.files, clean.files);
    }
    if (!what.empty()) {
      broken.push_back(Name(fault.index, clean.trace[fault.index]) + " " +
                       (fault.err ? std::strerror(fault.err) : "short transfer") +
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

// The cost of a run is its I/O: one write per 64 KiB of output and a handful (it was two
// per match), reads of large blocks, no seek per field or record. Deterministic, so pinned
// here; the time is the benchmark's.
TEST(SystemCalls, AMidSizeBoardTakesAWritePer64KiBAndBlockReads) {
  Board board;
  std::string areas, toss;
  for (int i = 0; i < 2000; ++i) {
    areas +=
        AreaRecord(i % 2 ? 0 : 3, "C:\\PB\\JAM\\A" + std::to_string(i), "T" + std::to_string(i));
  }
  for (int i = 0; i < 20000; ++i) toss += "T" + std::to_string(i * 7 % 4000) + "\r\n";
  board.Areas({areas});
  board.Toss(toss);
  std::vector<Call> trace;
  {
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    TestHost host(board.Environment());
    SyscallFaults counting;
    RunTruvo(host);
    trace = counting.trace();
  }
  const std::string jam = ReadFile(board.Jam());
  const auto matches = std::count(jam.begin(), jam.end(), '\n');
  ASSERT_EQ(matches, 5000);
  auto calls = [&](Call c) { return std::count(trace.begin(), trace.end(), c); };
  const std::string log = ReadFile(board.RunLog());
  ASSERT_EQ(jam.size() + log.size(), 224474u);
  // Each of the two files adds at most one write short of 64 KiB (before: 10,001 writes).
  EXPECT_LE(calls(Call::kWrite), static_cast<long>((jam.size() + log.size()) / 65536 + 2));
  EXPECT_LE(calls(Call::kRead) + calls(Call::kPread),
            static_cast<long>((areas.size() + toss.size()) / 65536 + 50));
  EXPECT_LE(calls(Call::kLseek), 5);
  // Both exports are on stable storage before echotoss.log is handed over; the hand-over
  // is one rename and a sync of the board's directory, and the file is deleted after it.
  const auto rename = std::find(trace.begin(), trace.end(), Call::kRenameat2);
  ASSERT_NE(rename, trace.end());
  EXPECT_EQ(std::count(trace.begin(), rename, Call::kFdatasync), 2);
  EXPECT_EQ(calls(Call::kRenameat2), 1);
  const auto unlink = std::find(rename, trace.end(), Call::kUnlinkat);
  ASSERT_NE(unlink, trace.end());
  EXPECT_EQ(std::count(rename, unlink, Call::kFsync), 1);
  EXPECT_EQ(calls(Call::kUnlinkat), 1);
  // Two directory syncs for the two files the run creates, one for the hand-over.
  EXPECT_EQ(calls(Call::kFsync), 3);
  std::cout << "mid-size board: " << trace.size() << " system calls\n";
}

// A run finds the board locked by another run for longer than it waits: it ends having
// touched nothing, and the tags are there for the next run.
TEST(BoardLock, ARunThatCannotHaveTheBoardTouchesNothing) {
  Board board;
  board.Areas({AreaRecord(3, "C:\\PB\\JAM\\ONE", "ONE")});
  board.Toss("ONE\r\n");
  const auto before = FaultLoop::Snapshot(board.dir);
  platform::PosixHost other(board.Environment(), nullptr);
  other.LockDirectory("C:\\PB\\");
  {
    ScopedWorkingDirectory cwd(board.dir / "cwd");
    TestHost host(board.Environment());
    SyscallFaults faults;  // the waits do not really wait
    RunTruvo(host);
  }
  EXPECT_EQ(FaultLoop::Snapshot(board.dir), before);
}

}  // namespace
}  // namespace truvo
