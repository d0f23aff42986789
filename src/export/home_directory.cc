#include "export/home_directory.h"

#include "export/error_trap.h"
#include "platform/names.h"

namespace truvo {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = platform::AsciiUpper(c);
  return upper;
}

std::string HomeDirectoryFrom(std::string value) {
  std::size_t equals = value.find('=');
  std::size_t start = equals == std::string::npos ? 0 : equals + 1;
  while (start < value.size() && value[start] == ' ') ++start;
  value.erase(0, start);
  return WithTrailingBackslash(std::move(value));
}

std::string FindHomeDirectory(RunContext& run) {
  const auto& entries = run.host.Environment();
  run.outcome.home_variable = "PROBOARD";
  std::string value = UpperCase(platform::EnvironmentValue(entries, "PROBOARD"));
  if (value.empty()) {
    run.outcome.home_variable = "PB";
    value = UpperCase(platform::EnvironmentValue(entries, "PB"));
  }
  if (value.empty()) {
    run.outcome.home_variable.clear();
    RecordFailure(run, ErrorNumber::kNone, 0);
    run.console.ConsoleClear();
    run.console.ConsoleWrite(kNotSetMessage);
    run.console.ConsoleEndLine();
    WriteErrorLogEntry(run, kNotSetLogMessage);
    run.files.CloseAll();
    EndRun(run);
  }
  return HomeDirectoryFrom(std::move(value));
}

}  // namespace truvo
