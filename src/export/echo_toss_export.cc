#include "export/echo_toss_export.h"

#include "platform/run_error.h"

namespace truvo {
namespace {

constexpr std::int16_t kTossLogFile = kBoardFile;
constexpr int kBlockLength = 128;
// How often the toss log, once deleted, is read to its end again for a writer that still
// holds it open.
constexpr int kLastLooks = 8;

class TossExport {
 public:
  TossExport(RunContext& run, const AreaTable& table) : run_(run), table_(table), index_(table) {}

  // Exports the matches of every field up to the end of the toss log, keeping `handled`
  // at the start of the first field not yet exported. True when any field was read.
  bool ExportToEnd(std::uint64_t& handled) {
    bool any = false;
    while (!run_.files.AtEnd(kTossLogFile)) {
      Export(run_.files.ReadField(kTossLogFile));
      handled = run_.files.ReadPosition(kTossLogFile);
      any = true;
    }
    return any;
  }

  // Before the toss log goes, what was exported from it is put on stable storage, so that
  // a power loss cannot keep the deletion and lose the export. The name is removed while
  // the file is still open; anything another program added up to that moment is then
  // read through the open file and exported like the rest. If that fails, what was not
  // yet handled goes back into a fresh echotoss.log for the next run.
  void HandOverTossLog(const std::string& name) {
    auto& files = run_.files;
    SyncExports();
    if (!files.DeleteOpenFile(kTossLogFile, name)) return;  // replaced: it waits its turn
    std::uint64_t handled = files.ReadPosition(kTossLogFile);
    try {
      for (int look = 0; look < kLastLooks && ExportToEnd(handled); ++look) SyncExports();
    } catch (const RunError&) {
      try {
        files.CopyRest(kTossLogFile, handled, name);
      } catch (const RunError&) {
        // The failure that stopped the export is the one the trap gets.
      }
      throw;
    }
  }

 private:
  void Export(const std::string& tag) {
    auto& files = run_.files;
    for (std::uint32_t n : index_.Matches(tag)) {
      const std::string& base_path = table_.entries[n].base_path;
      files.WriteText(kRunLogFile, kProcessingText);
      files.WriteText(kRunLogFile, base_path);
      files.EndLine(kRunLogFile);
      run_.console.ConsoleWrite(kProcessingText);
      run_.console.ConsoleWrite(base_path);
      run_.console.ConsoleEndLine();
      files.WriteText(kJamListFile, base_path);
      files.EndLine(kJamListFile);
    }
  }

  void SyncExports() {
    run_.files.Sync(kJamListFile);
    run_.files.Sync(kRunLogFile);
  }

  RunContext& run_;
  const AreaTable& table_;
  const TagIndex index_;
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
  toss.ExportToEnd(handled);
  toss.HandOverTossLog(toss_log);
}

}  // namespace truvo
