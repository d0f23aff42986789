// A whole run through the test host on a board made from the input: config.pro,
// messages.pb, TRUVO.LOG, echotoss.log (or a leftover TRUVO.TOS), the bytes the board
// appends while the run hands echotoss.log over, and a failing call. Held to what a sysop
// would say of it, worked out by the small models of fields and areas, not by the run's
// own code:
// - nothing changes but the board's run log, its toss log, TRUVO.TOS, its lock TRUVO.LCK
//   and one echomail.jam (and truvo.err when there was no toss log);
// - a good run's list holds, line by line, the base path of every area of every field the
//   whole file holds, its run log the banner and one line for each, and the toss log is
//   gone; both are on stable storage before the toss log is renamed and before it is
//   deleted;
// - a failed run keeps the toss log's bytes under one of its names, and the list and run
//   log hold a start of those lines, in whole lines, with no old byte changed;
// - a failed run logs one system-log line, a good one none.
//
// Input: two flag bytes, a fault of four bytes when flagged, then length-prefixed sections
// (areas, the run log, the export directory), a split byte, and the rest: the toss log
// with the last `split` bytes appended at the hand-over.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/board_files.h"
#include "export/run_driver.h"
#include "testing/board_model.h"
#include "testing/board_records.h"
#include "testing/temp_dir.h"
#include "testing/test_host.h"

namespace {

using namespace truvo::testing;
using truvo::platform::Access;
using truvo::platform::Handle;

constexpr char kBanner[] = "----- 03-07-2026 -----\r\n";
// The board's files by their host paths under the drive's directory (the board is C:\PB).
const std::string kConfig = "pb/" + std::string(truvo::board::kConfigFile);
const std::string kAreas = "pb/" + std::string(truvo::board::kAreasFile);
const std::string kRunLog = "pb/" + std::string(truvo::board::kRunLog);
const std::string kTossLog = "pb/" + std::string(truvo::board::kTossLog);
const std::string kTaken = "pb/" + std::string(truvo::board::kTakenTossLog);
const std::string kErrorLog = "cwd/" + std::string(truvo::board::kErrorLog);
const std::string kLock = "pb/" + std::string(truvo::board::kLockFile);

// Reads the input front to back; past its end, every byte is 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  std::uint8_t Byte() { return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : 0; }
  std::string Bytes(std::size_t n) {
    std::string out = bytes_.substr(std::min(at_, bytes_.size()), n);
    at_ += out.size();
    return out;
  }
  std::string Section() { return Bytes(Byte()); }
  std::string Rest() { return Bytes(bytes_.size()); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The test host, watched: what reaches the system log, and whether every file the run
// writes is on stable storage with all its bytes when the toss log's name changes.
class WatchedHost : public TestHost {
 public:
  using TestHost::TestHost;

  Handle Open(std::string_view name, Access access,
              truvo::platform::IfMissing if_missing) override {
    const Handle handle = TestHost::Open(name, access, if_missing);
    if (handle != truvo::platform::kNoHandle && access != Access::kRead) {
      outputs_[handle] = written_.size();
      written_.push_back({std::string(name), false, false});
    }
    return handle;
  }
  void Close(Handle handle) override {
    outputs_.erase(handle);
    TestHost::Close(handle);
  }
  std::size_t Write(Handle handle, const char* data, std::size_t size) override {
    Output(handle).dirty = true;
    return TestHost::Write(handle, data, size);
  }
  void Sync(Handle handle) override {
    TestHost::Sync(handle);
    Output(handle).dirty = false;
    Output(handle).synced = true;
  }
  truvo::platform::Renamed Rename(std::string_view name, std::string_view new_name,
                                  Handle only_if_open_as) override {
    CheckExportsOnDisk();
    return TestHost::Rename(name, new_name, only_if_open_as);
  }
  bool Delete(std::string_view name, Handle only_if_open_as) override {
    CheckExportsOnDisk();
    return TestHost::Delete(name, only_if_open_as);
  }
  void SystemLog(truvo::platform::LogPriority, std::string_view) override { ++logged; }

  int logged = 0;

 private:
  struct Written {
    std::string name;
    bool dirty, synced;
  };
  Written& Output(Handle handle) {
    static Written none;
    auto found = outputs_.find(handle);
    return found == outputs_.end() ? none : written_[found->second];
  }
  // The list and the run log, open or closed by now, each synced since its last write.
  void CheckExportsOnDisk() {
    if (written_.size() < 2) abort();
    for (const Written& w : written_) {
      if (w.dirty || !w.synced) abort();
    }
  }

  std::map<Handle, std::size_t> outputs_;
  std::vector<Written> written_;
};

bool IsJamList(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == truvo::board::kJamList;
}

// Whether `bytes` is the first k entries of `entries` one after another, for some k.
bool IsWholeEntryStart(const std::string& bytes, const std::vector<std::string>& entries) {
  std::string start;
  for (const std::string& entry : entries) {
    if (start == bytes) return true;
    start += entry;
  }
  return start == bytes;
}

// The fault the input asks for: a host call failing, or a disk that fills up.
void ArmFault(Input& in, WatchedHost& host) {
  constexpr HostCall kCalls[] = {
      HostCall::kOpen,      HostCall::kClose,  HostCall::kReadAt,         HostCall::kWrite,
      HostCall::kCut,       HostCall::kSeek,   HostCall::kSize,           HostCall::kIsCharDevice,
      HostCall::kDelete,    HostCall::kRename, HostCall::kWaitForWriters, HostCall::kSync,
      HostCall::kLockBoard,
  };
  const std::string kParts[] = {std::string(truvo::board::kJamList),
                                std::string(truvo::board::kRunLog),
                                std::string(truvo::board::kTossLog),
                                std::string(truvo::board::kTakenTossLog),
                                std::string(truvo::board::kAreasFile),
                                std::string(truvo::board::kConfigFile),
                                kAnyFile};
  using truvo::ErrorNumber;
  constexpr ErrorNumber kNumbers[] = {ErrorNumber::kDiskFull,         ErrorNumber::kAccessError,
                                      ErrorNumber::kFileNotFound,     ErrorNumber::kPathNotFound,
                                      ErrorNumber::kPermissionDenied, ErrorNumber::kDiskMediaError};
  const std::uint8_t call = in.Byte(), part = in.Byte(), nth = in.Byte(), raises = in.Byte();
  if (raises % 8 == 7) {
    host.disk_room = part * 7 + nth;
    return;
  }
  HostFault fault{kCalls[call % std::size(kCalls)],
                  kParts[part % std::size(kParts)],
                  nth % 4 == 0 ? kEveryCall : Nth(nth % 4),
                  {}};
  if (raises % 8 == 6) {
    fault.raises = OutOfMemory{};
  } else {
    fault.raises = kNumbers[raises % 8];
  }
  host.Fail(fault);
}

// messages.pb from a count, then for each area a type, a tag and a base path, and a cut
// off its end.
std::string AreaRecords(Input& in) {
  std::string bytes;
  const int count = in.Byte() % 12;
  for (int n = 0; n < count; ++n) {
    const std::uint8_t type = in.Byte();
    const std::string tag = in.Bytes(in.Byte() % 62);
    const std::string path = in.Bytes(in.Byte() % 82);
    bytes += AreaRecord(type >= 8 ? 3 : type, path, tag);
  }
  bytes.resize(bytes.size() - std::min<std::size_t>(bytes.size(), in.Byte()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t flags = in.Byte(), more = in.Byte();
  const bool leftover = flags & 1, no_toss_log = (flags & 2) && !leftover, old_run_log = flags & 4,
             old_jam = flags & 8, with_fault = flags & 128;
  const int export_choice = (flags >> 4) & 7;
  const bool no_areas = more & 1, no_config = more & 2;

  TempDir dir;
  MakeDirectory(dir / "pb/jam");
  MakeDirectory(dir / "cwd");
  WatchedHost host({"PROBOARD=C:\\PB", "DOSDRIVE_C=" + dir.path()});
  if (with_fault) ArmFault(in, host);

  const std::string areas_file = AreaRecords(in);
  if (!no_areas) WriteFile(dir / kAreas, areas_file);
  const std::vector<ModelArea> areas = no_areas ? std::vector<ModelArea>{} : AreasOf(areas_file);
  const std::string old_log = in.Section();
  if (old_run_log) WriteFile(dir / kRunLog, old_log);
  // Where echomail.jam goes, where the directory is one of these; "" where the input names
  // it.
  struct Export {
    const char* dos;
    const char* host;
  };
  constexpr Export kExports[] = {{"C:\\PB\\JAM", "pb/jam"},
                                 {"c:\\pb\\jam\\", "pb/jam"},
                                 {"\\PB\\JAM", "pb/jam"},
                                 {"C:\\PB", "pb"},
                                 {"C:\\NONE", ""},
                                 {"C:\\PB\\jam", "pb/jam"},
                                 {"", "."},
                                 {nullptr, ""}};
  const Export& exported = kExports[export_choice];
  const std::string export_text = exported.dos ? exported.dos : in.Section();
  if (!no_config) WriteFile(dir / kConfig, ConfigRecord(export_text.substr(0, 61)));
  if (old_jam) WriteFile(dir / "pb/jam/echomail.jam", "\x01");

  const std::size_t split = in.Byte();
  const std::string toss = in.Rest();
  const std::string first = toss.substr(0, toss.size() - std::min(split, toss.size()));
  const std::string later = toss.substr(first.size());
  const std::string toss_name = leftover ? kTaken : kTossLog;
  if (!no_toss_log) WriteFile(dir / toss_name, leftover ? toss : first);
  if (leftover && (more & 4)) WriteFile(dir / kTossLog, "WAITING\r\n");
  bool appended = false;
  host.before_rename = [&] {
    if (appended) return;
    appended = true;
    std::ofstream(dir / kTossLog, std::ios::binary | std::ios::app) << later;
  };

  // What the run should make of the toss log: the fields of the whole file, and a last
  // field cut off by the end of the file as the run began, which it exports as it stands
  // (and again as read whole, when it has grown). A field longer than any echo tag matches
  // nothing (none here), and a good run warns of it once.
  const std::string whole = leftover ? toss : first + later;
  std::vector<std::optional<std::string>> tags;
  bool read_past = false;
  for (const ModelField& f : FieldsOf(whole, truvo::board::kEchoTagWidth)) {
    tags.push_back(f.read_past ? std::nullopt : std::optional(f.text));
    read_past = read_past || f.read_past;
  }
  const std::vector<ModelField> before = FieldsOf(first, truvo::board::kEchoTagWidth);
  if (!leftover && !before.empty() && !before.back().ended && !before.back().read_past) {
    const std::size_t n = before.size() - 1;
    if (n >= tags.size() || tags[n] != before.back().text) {
      tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(n), before.back().text);
    }
  }
  std::vector<std::string> jam_entries, log_entries{kBanner};
  for (const std::optional<std::string>& tag : tags) {
    for (const ModelArea& area : areas) {
      if (area.tag != tag) continue;
      jam_entries.push_back(area.path + "\r\n");
      log_entries.push_back("Processing: " + area.path + "\r\n");
    }
  }

  const auto snapshot = Snapshot(dir.path());
  truvo::RunOutcome outcome;
  {
    ScopedWorkingDirectory cwd(dir / "cwd");
    outcome = truvo::RunTruvo(host);
  }
  const auto after = Snapshot(dir.path());

  // One system-log line for a failed run; for a good one, none, or one warning of the
  // fields it read past.
  if (host.logged != (outcome.failed || read_past ? 1 : 0)) abort();

  // Nothing changes but the files a run writes.
  std::set<std::string> changed;
  for (const auto& [path, bytes] : snapshot) {
    auto now = after.find(path);
    if (now == after.end() || now->second != bytes) changed.insert(path);
  }
  for (const auto& [path, bytes] : after) {
    if (!snapshot.contains(path)) changed.insert(path);
  }
  std::string jam_path;
  for (const std::string& path : changed) {
    if (path == kRunLog || path == kTossLog || path == kTaken) continue;
    // The board's lock, an empty file of truvo's own.
    if (path == kLock && ReadFile(dir / path).empty()) continue;
    // A failed run's error log: the entry of a missing file, whole or not at all.
    if (path == kErrorLog && outcome.failed) {
      const std::string error_log = ReadFile(dir / path);
      if (error_log.empty() || error_log == std::string(kBanner) + "Error: File Not Found\r\n") {
        continue;
      }
    }
    if (!IsJamList(path) || !jam_path.empty()) abort();
    jam_path = path;
  }
  // Where the directory is known, the list is there.
  if (exported.dos != nullptr && !no_config && !jam_path.empty() &&
      jam_path !=
          (exported.host == std::string(".") ? std::string() : std::string(exported.host) + "/") +
              "echomail.jam") {
    abort();
  }
  const std::string jam = jam_path.empty() ? "" : ReadIfThere(dir / jam_path, "");
  const std::string run_log = ReadIfThere(dir / kRunLog, "");
  const std::string old = old_run_log ? old_log : "";
  if (leftover && (more & 4) && ReadIfThere(dir / kTossLog) != "WAITING\r\n") abort();

  // The toss log's bytes, under whichever of its names still holds them.
  const bool toss_kept = Exists(dir / kTaken) || (!leftover && Exists(dir / kTossLog));
  if (!toss_kept && !no_toss_log) {
    // Gone only once every area of every field is in the list and the run log.
    std::string all_jam, all_log;
    for (const auto& e : jam_entries) all_jam += e;
    for (const auto& e : log_entries) all_log += e;
    if (jam_path.empty() || jam != all_jam) abort();
    if (run_log != Appended(old, all_log)) abort();
    return 0;
  }
  if (!outcome.failed) abort();
  if (!no_toss_log) {
    const bool handed_over = !leftover && Exists(dir / kTaken);
    if (handed_over && Exists(dir / kTossLog)) abort();
    const std::string kept = ReadFile(dir / (handed_over ? kTaken : toss_name));
    if (kept != (leftover ? toss : appended ? first + later : first)) abort();
  }
  // A start of the lines, in whole lines, over the old bytes.
  if (!jam_path.empty() && !IsWholeEntryStart(jam, jam_entries)) abort();
  bool log_ok = run_log == old;
  std::string start;
  for (const std::string& entry : log_entries) {
    start += entry;
    log_ok = log_ok || run_log == Appended(old, start);
  }
  if (!log_ok) abort();
  return 0;
}
