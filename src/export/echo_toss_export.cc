#include "export/echo_toss_export.h"

#include <algorithm>
#include <optional>

#include "export/jam_lines.h"
#include "platform/run_error.h"

namespace truvo {
namespace {

constexpr std::int16_t kTossLogFile = kBoardFile;
constexpr int kBlockLength = 128;

class TossExport {
 public:
  TossExport(RunContext& run, const AreaTable& table) : run_(run), index_(table) {}

  // Exports the matches of every field up to the end of the toss log, keeping `handled`
  // at the start of the first field not yet wholly exported. True when any was exported.
  //
  // A last field that the end of the file cut off may be one whose writer is halfway
  // through it. It is exported as it stands and, with `recheck_last`, read again after
  // the name is gone (when every writer that opens the file by name is done with it):
  // exported once more only if it has grown meanwhile.
  bool ExportToEnd(std::uint64_t& handled, bool recheck_last) {
    auto& files = run_.files;
    bool any = false;
    while (!files.AtEnd(kTossLogFile)) {
      const std::uint64_t start = files.ReadPosition(kTossLogFile);
      std::string tag = files.ReadField(kTossLogFile);
      const bool again = start == recheck_at_ && tag == recheck_tag_;
      recheck_at_ = kNowhere;
      if (!again) {
        Export(tag);
        any = true;
      }
      handled = files.ReadPosition(kTossLogFile);
      if (recheck_last && !files.FieldEnded(kTossLogFile) && files.Rewind(kTossLogFile, start)) {
        recheck_at_ = handled = start;
        recheck_tag_ = std::move(tag);
        break;
      }
    }
    return any;
  }

  // Before the toss log goes, what was exported from it is put on stable storage, so that
  // a power loss cannot keep the deletion and lose the export. The name is removed while
  // the file is still open; once no program that opened it before is still writing it,
  // what they added is read through the open file and exported like the rest.
  // If that fails, what was not yet handled goes back into a fresh echotoss.log for the
  // next run: read again from the open file, or, if that cannot be read, as it stood
  // just before the name went.
  void HandOverTossLog(const std::string& name, std::uint64_t handled) {
    auto& files = run_.files;
    run_.outcome.step = "handing over echotoss.log";
    SyncExports();
    const std::uint64_t held_from = handled;
    const std::string held = files.ReadRest(kTossLogFile, held_from);
    bool removed = false;
    std::optional<RunError> gone;
    try {
      // False when the name now stands for a new file: that one waits for the next run.
      removed = files.DeleteOpenFile(kTossLogFile, name);
    } catch (const RunError& error) {
      // Deleted by someone else meanwhile: what this run still holds of it is exported
      // before the failure is reported.
      if (error.number != 53) throw;
      gone = error;
    }
    try {
      files.WaitForWriters(kTossLogFile);
      // Exported means on disk: a tag counts as handled once the sync after it is done.
      std::uint64_t exported = handled;
      if (ExportToEnd(exported, false)) SyncExports();
      handled = exported;
    } catch (const RunError&) {
      // The failure that stopped the export is the one the trap gets.
      if (removed) PutBack(name, handled, held_from, held);
      throw;
    }
    if (gone) throw *gone;
  }

 private:
  void PutBack(const std::string& name, std::uint64_t handled, std::uint64_t held_from,
               const std::string& held) {
    auto& files = run_.files;
    try {
      files.AppendToFile(name, files.ReadRest(kTossLogFile, handled));
      return;
    } catch (const RunError&) {
    }
    try {
      // From the first tag not handled; all of it if the file was read again from its start.
      const std::uint64_t done = handled >= held_from ? handled - held_from : 0;
      files.AppendToFile(name,
                         std::string_view(held).substr(std::min<std::uint64_t>(done, held.size())));
    } catch (const RunError&) {
    }
  }

  void Export(const std::string& tag) {
    auto& files = run_.files;
    if (run_.observer) run_.observer->TagExported(tag);
    for (TagMatch m = index_.First(tag); m.entry != 0; m = index_.Next(m)) {
      if (run_.observer) run_.observer->AreaMatched(m.entry);
      const std::string_view base_path = m.base_path;
      // Mapped first: a base that cannot be named fails the run before its lines.
      const std::string_view jam_line = jam_lines_.LineFor(m.entry, tag, base_path);
      files.WriteLine(kRunLogFile, {kProcessingText, base_path});
      run_.console.ConsoleWrite(kProcessingText);
      run_.console.ConsoleWrite(base_path);
      run_.console.ConsoleEndLine();
      files.WriteLine(kJamListFile, {jam_line});
    }
  }

  void SyncExports() {
    run_.files.Sync(kJamListFile);
    run_.files.Sync(kRunLogFile);
  }

  static constexpr std::uint64_t kNowhere = ~std::uint64_t{0};

  RunContext& run_;
  const TagIndex index_;
  JamLines jam_lines_{run_};
  // The last field, when it is to be read again and what it read as.
  std::uint64_t recheck_at_ = kNowhere;
  std::string recheck_tag_;
};

}  // namespace

void ExportEchoToss(RunContext& run, std::string_view home_directory,
                    std::string_view export_directory, const AreaTable& table) {
  auto& files = run.files;
  const std::string toss_log = JoinText(home_directory, kTossLogName);
  files.OpenFile(kTossLogFile, toss_log, fileio::FileMode::kInput, kBlockLength);
  files.OpenFile(kJamListFile, JoinText(export_directory, "echomail.jam"),
                 fileio::FileMode::kOutput, kBlockLength);
  files.OpenFile(kRunLogFile, JoinText(home_directory, "TRUVO.LOG"), fileio::FileMode::kAppend,
                 kBlockLength);
  WriteDateBanner(run, kRunLogFile);

  TossExport toss(run, table);
  std::uint64_t handled = 0;
  toss.ExportToEnd(handled, true);
  toss.HandOverTossLog(toss_log, handled);
}

}  // namespace truvo
