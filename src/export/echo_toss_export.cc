#include "export/echo_toss_export.h"

namespace truvo {
namespace {

constexpr std::int16_t kTossLogFile = kBoardFile;
constexpr int kBlockLength = 128;

}  // namespace

void ExportEchoToss(RunContext& run, std::string_view home_directory,
                    std::string_view export_directory, const AreaTable& table) {
  auto& files = run.files;
  files.OpenFile(kTossLogFile, JoinText(home_directory, "echotoss.log"), fileio::FileMode::kInput,
                 kBlockLength);
  files.OpenFile(kJamListFile, JoinText(export_directory, "echomail.jam"),
                 fileio::FileMode::kOutput, kBlockLength);
  files.OpenFile(kRunLogFile, JoinText(home_directory, "TRUVO.LOG"), fileio::FileMode::kAppend,
                 kBlockLength);
  WriteDateBanner(run, kRunLogFile);

  const TagIndex index(table);
  while (!files.AtEnd(kTossLogFile)) {
    std::string tag = files.ReadField(kTossLogFile);
    for (std::uint32_t n : index.Matches(tag)) {
      const std::string& base_path = table.entries[n].base_path;
      files.WriteText(kRunLogFile, kProcessingText);
      files.WriteText(kRunLogFile, base_path);
      files.EndLine(kRunLogFile);
      run.console.ConsoleWrite(kProcessingText);
      run.console.ConsoleWrite(base_path);
      run.console.ConsoleEndLine();
      files.WriteText(kJamListFile, base_path);
      files.EndLine(kJamListFile);
    }
  }
}

}  // namespace truvo
