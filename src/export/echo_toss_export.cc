#include "export/echo_toss_export.h"

#include <new>
#include <optional>
#include <string>

#include "board/board_files.h"
#include "export/jam_lines.h"
#include "platform/dos/run_error.h"

namespace truvo {
namespace {

constexpr std::int16_t kTossLogFile = kBoardFile;
constexpr int kBlockLength = 128;

class TossExport {
 public:
  TossExport(RunContext& run, const AreaTable& table, JamPaths paths)
      : run_(run),
        index_(table),
        jam_lines_(run, paths),
        empty_matches_(index_.First("").entry != 0) {}

  // Exports the matches of every field up to the end the toss log has as the pass begins:
  // a board that never stops writing cannot keep the run going; what it adds meanwhile is
  // read by the next pass or the next run.
  //
  // A last field that the end of the file cut off may be one whose writer is halfway
  // through it. It is exported as it stands and, with `recheck_last`, read again after
  // the hand-over (when every writer that opened the file by name is done with it):
  // exported once more only if it has grown meanwhile.
  void ExportToEnd(bool recheck_last) {
    auto& files = run_.files;
    files.StopAtPresentEnd(kTossLogFile);
    while (!files.AtEnd(kTossLogFile)) {
      // Plain fields a batch at a time, their slots fetched before the first look-up;
      // views of the input block, which nothing reads before they are used.
      if (recheck_at_ == kNowhere) {
        std::string_view tags[kBatch];
        if (const std::size_t count = files.ReadPlainFields(kTossLogFile, tags, kBatch)) {
          std::uint64_t hashes[kBatch];
          for (std::size_t i = 0; i < count; ++i) hashes[i] = index_.Prefetch(tags[i]);
          for (std::size_t i = 0; i < count; ++i) Export(tags[i], hashes[i]);
          continue;
        }
      }
      const std::uint64_t start = files.ReadPosition(kTossLogFile);
      // A view of the input block: nothing below reads the toss log before it is used.
      const std::string_view tag = files.ReadFieldView(kTossLogFile);
      const bool cut_off = !files.FieldEnded(kTossLogFile);
      if (tag.empty() && files.FieldReadPast(kTossLogFile)) {
        // Longer than any echo tag, so it matches nothing; noted once it is read whole.
        recheck_at_ = kNowhere;
        if (recheck_last && cut_off) {
          files.RewindField(kTossLogFile);
          break;
        }
        NoteReadPast(files.FieldLine(kTossLogFile), files.FieldLength(kTossLogFile));
        continue;
      }
      const bool again = start == recheck_at_ && tag == recheck_tag_;
      recheck_at_ = kNowhere;
      if (!again) Export(tag);
      if (recheck_last && cut_off) {
        recheck_tag_ = tag;
        files.RewindField(kTossLogFile);
        recheck_at_ = start;
        break;
      }
      // Empty fields that match no area (commas, blank lines) are passed over a block at
      // a time, not looked up one by one.
      if (tag.empty() && !empty_matches_) {
        const std::uint64_t more = files.ReadEmptyFields(kTossLogFile);
        if (more > 0) run_.observer.TagsExported(tag, more);
      }
    }
  }

  // One system-log line for the fields read past, for when the run has done its work (a
  // failed run's line is its failure's, a close that fails at the end included): the first
  // of them by its line and length, and how many there were (a tosser gone wrong may write
  // many).
  void LogReadPast(const std::string& name) {
    if (read_past_ == 0) return;
    try {
      LogReadPastLine(name);
    } catch (const std::bad_alloc&) {
      // No room for the line: the run has succeeded all the same.
    }
  }
  void LogReadPastLine(const std::string& name) {
    const std::string first = "of " + std::to_string(first_read_past_.length) + " bytes on line " +
                              std::to_string(first_read_past_.line);
    std::string line = read_past_ == 1
                           ? "a field " + first + " read past: longer than any echo tag ("
                           : std::to_string(read_past_) + " fields read past, the first " + first +
                                 ": longer than any echo tag (";
    line += std::to_string(kLongestEchoTag) + " bytes), matching no area; file " + name;
    if (!run_.home_directory.empty()) line += ", home directory " + run_.home_directory;
    run_.warning = std::move(line);
  }

  // Before the toss log is handed over, what was exported from it is put on stable
  // storage, so that a power loss cannot keep the hand-over and lose the export. The file
  // is given a name of truvo's own while it is still open, so that every tag in it stays
  // in a named file until it is exported; once no program that opened it by its old name
  // is still writing it, what they added is exported like the rest, put on stable storage,
  // and only then is the file deleted. One still held by a writer is left under its new
  // name: it is the next run's whole work.
  void HandOverTossLog(const std::string& name, const std::string& taken) {
    auto& files = run_.files;
    run_.observer.Step(RunStep::kHandingOver);
    SyncExports();
    // A name that now stands for a new file: that one waits for the next run. One deleted
    // by someone else meanwhile: what this run still holds of it is exported before the
    // failure is reported.
    const platform::Renamed renamed =
        files.RenameOpenFile(kTossLogFile, name, board::kTakenTossLog);
    const bool moved = renamed == platform::Renamed::kRenamed;
    const bool gone = renamed == platform::Renamed::kGone;
    const bool done = files.WaitForWriters(kTossLogFile);
    ExportToEnd(false);
    SyncExports();
    if (gone) {
      // Named as it is, not by the file the export used last, and no "nothing tossed":
      // this run exported what the file held.
      run_.Concerning(name + " deleted by another program during the hand-over");
      Raise(ErrorNumber::kFileNotFound);
    }
    // Read in part only (a file that kept being rewritten shorter): the rest is the next
    // run's.
    const bool whole = !files.StoppedShort(kTossLogFile);
    if (moved && !(done && whole && DeleteLast(taken))) run_.observer.LeftOverKept();
    LogReadPast(name);
  }

  // The file an earlier run took over and did not finish, open under kTossLogFile: its
  // tags may have been exported once already (a repeated export is harmless, a lost one
  // is not). Exported, put on stable storage and deleted; kept for the next run while a
  // writer still has it open.
  void FinishTaken(const std::string& taken) {
    auto& files = run_.files;
    run_.observer.Step(RunStep::kFinishingLeftOver);
    const bool done = files.WaitForWriters(kTossLogFile);
    ExportToEnd(false);
    // Should the name stand for another file now, that one is the next run's.
    if (!done || files.StoppedShort(kTossLogFile) || !DeleteLast(taken)) {
      run_.observer.LeftOverKept();
    }
    LogReadPast(taken);
  }

 private:
  void NoteReadPast(std::uint64_t line, std::uint64_t length) {
    run_.observer.FieldReadPast(line, length);
    if (read_past_++ == 0) first_read_past_ = {line, length};
  }

  void Export(std::string_view tag) { Export(tag, index_.Prefetch(tag)); }
  void Export(std::string_view tag, std::uint64_t hash) {
    auto& files = run_.files;
    run_.observer.TagExported(tag);
    for (TagMatch m = index_.First(tag, hash); m.entry != 0; m = index_.Next(m)) {
      run_.observer.AreaMatched(m.entry);
      const std::string_view base_path = m.base_path;
      // Mapped first: a base that cannot be named fails the run before its lines.
      const std::string_view jam_line = jam_lines_.LineFor(m.entry, tag, base_path);
      files.WriteLine(kRunLogFile, {kProcessingText, base_path});
      run_.console.ConsoleWrite(kProcessingText);
      run_.console.ConsoleWrite(base_path);
      run_.console.ConsoleEndLine();
      files.WriteLine(kJamListFile, {jam_line});
      unsynced_ = true;
    }
  }

  // The exports on stable storage and closed, then the handed-over file `taken` deleted:
  // after that the run only closes it. False, and nothing deleted, when the name now
  // stands for another file.
  bool DeleteLast(const std::string& taken) {
    auto& files = run_.files;
    SyncExports();
    files.CloseFile(kJamListFile);
    files.CloseFile(kRunLogFile);
    return files.DeleteOpenFile(kTossLogFile, taken);
  }

  // Puts what is gathered on stable storage, unless that was done since the last line.
  void SyncExports() {
    if (!unsynced_) return;
    run_.files.Sync(kJamListFile);
    run_.files.Sync(kRunLogFile);
    unsynced_ = false;
  }

  static constexpr std::uint64_t kNowhere = ~std::uint64_t{0};
  static constexpr std::size_t kBatch = 32;

  RunContext& run_;
  const TagIndex index_;
  JamLines jam_lines_;
  bool unsynced_ = true;      // the banner, at first
  const bool empty_matches_;  // an area has an empty echo tag
  // The fields read past: how many, and the first.
  std::uint64_t read_past_ = 0;
  struct {
    std::uint64_t line = 0, length = 0;
  } first_read_past_;
  // The last field, when it is to be read again and what it read as.
  std::uint64_t recheck_at_ = kNowhere;
  std::string recheck_tag_;
};

}  // namespace

void ExportEchoToss(RunContext& run, std::string_view home_directory,
                    std::string_view export_directory, const AreaTable& table, JamPaths paths) {
  auto& files = run.files;
  const std::string toss_log = JoinText(home_directory, board::kTossLog);
  const std::string taken = JoinText(home_directory, board::kTakenTossLog);
  // What an earlier run took over comes first; without it, a missing echotoss.log fails
  // the run before any other file is touched.
  const bool leftover =
      files.OpenIfPresent(kTossLogFile, taken, fileio::FileMode::kInput, kBlockLength);
  if (leftover) run.observer.LeftOver(taken);
  if (!leftover) {
    try {
      files.OpenFile(kTossLogFile, toss_log, fileio::FileMode::kInput, kBlockLength);
    } catch (const RunError& error) {
      run.toss_log_missing = error.number == ErrorNumber::kFileNotFound;
      throw;
    }
  }
  // A field no echo tag is as long as is read past, whatever its length.
  files.ReadPastLongerThan(kTossLogFile, kLongestEchoTag);
  files.OpenFile(kJamListFile, JoinText(export_directory, board::kJamList),
                 fileio::FileMode::kOutput, kBlockLength);
  files.OpenFile(kRunLogFile, JoinText(home_directory, board::kRunLog), fileio::FileMode::kAppend,
                 kBlockLength);
  WriteDateBanner(run, kRunLogFile);

  TossExport toss(run, table, paths);
  // A run that finds a leftover works on it alone, echotoss.log untouched: deleting a
  // handed-over file is the last thing a run does, so that the list holding its tags is
  // the one the scanner after this run reads, never one a later run rewrites first.
  if (leftover) return toss.FinishTaken(taken);
  toss.ExportToEnd(true);
  toss.HandOverTossLog(toss_log, taken);
}

}  // namespace truvo
