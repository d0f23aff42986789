#include "export/run_driver.h"

#include "board/board_files.h"
#include "export/area_table.h"
#include "export/configuration.h"
#include "export/echo_toss_export.h"
#include "export/error_trap.h"
#include "export/exit_status.h"
#include "export/home_directory.h"
#include "export/jam_lines.h"
#include "platform/dos/environment.h"
#include "platform/dos/run_error.h"

namespace truvo {
namespace {

// Neither PROBOARD nor PB gives the board's directory: said on the screen and in the
// error log, the run's only output.
void EndHomeNotSet(RunContext& run) {
  RecordFailure(run, ErrorNumber::kHomeNotSet, 0);
  run.console.ConsoleClear();
  run.console.ConsoleWrite(kNotSetMessage);
  run.console.ConsoleEndLine();
  WriteErrorLogEntry(run, kNotSetLogMessage);
  run.files.CloseAll();
}

// A setting that is not understood ends the run before anything is written, naming it.
template <typename Setting>
Setting Understood(RunContext& run, std::optional<Setting> setting, std::string_view variable) {
  if (setting) return *setting;
  const auto value = platform::LookupEntry(run.host.Environment(), variable);
  run.Concerning(std::string(variable) + "=" + value.value_or(""));
  Raise(ErrorNumber::kArgumentOutOfRange);
}

// Who kept a run from the board, as far as the system names them.
std::string LockHeldText(std::string_view lock_file, const platform::LockHolder& holder) {
  return "the board's lock (" + std::string(lock_file) + ") is held by " +
         platform::HolderText(holder) + "; waited " + std::to_string(platform::kLockWaitSeconds) +
         " s";
}

void Run(RunContext& run) {
  const auto& environment = run.host.Environment();
  // A setting that is not understood ends the run before anything is written.
  run.observer.Step(RunStep::kReadingExitSetting);
  run.outcome.exit_setting = Understood(run, ReadExitSetting(environment), kExitVariable);
  run.observer.Step(RunStep::kReadingJamPaths);
  const JamPaths jam_paths = Understood(run, ReadJamPaths(environment), kJamPathsVariable);
  run.observer.JamPathsSetting(jam_paths);
  run.observer.Step(RunStep::kFindingHomeDirectory);
  const std::optional<std::string_view> variable = HomeVariable(environment);
  if (!variable) return EndHomeNotSet(run);
  run.observer.HomeVariable(*variable);
  const std::string value = platform::EnvironmentValue(environment, *variable);
  run.observer.HomeValue(value);
  const std::string home = FindHomeDirectory(value);
  run.home_directory = home;
  run.observer.HomeDirectory(home);
  // Run from the board's drive, as under DOS: a path of the board's files that names no
  // drive (an empty export directory is "\") stays on it.
  run.host.ChangeDrive(home);
  // One run at a time on a board: a second waits, then does what a later run would.
  run.observer.Step(RunStep::kTakingLock);
  const std::string lock_file = JoinText(home, board::kLockFile);
  std::optional<platform::LockHolder> holder;
  try {
    holder = run.host.LockBoard(lock_file);
  } catch (const RunError&) {
    // No file of the run's table: the line names the lock file instead.
    run.Concerning("the board's lock file " + lock_file);
    throw;
  }
  if (holder) {
    // Another run kept the board for too long: this one touches nothing.
    run.Concerning(LockHeldText(lock_file, *holder));
    Raise(ErrorNumber::kPermissionDenied);
  }
  run.observer.Step(RunStep::kReadingConfiguration);
  const std::string export_directory = ReadConfiguration(run.files, home);
  run.observer.ExportDirectory(export_directory);
  run.observer.Step(RunStep::kReadingAreas);
  const AreaTable table = BuildAreaTable(run.files, home, run.observer);
  run.observer.AreasRead(table);
  // Deletes echotoss.log once every tag in it is handled.
  run.observer.Step(RunStep::kExporting);
  ExportEchoToss(run, home, export_directory, table, jam_paths);
  run.observer.Step(RunStep::kClosing);
  run.files.CloseAll();
}

}  // namespace

RunOutcome RunTruvo(platform::Host& host, RunObserver* observer) {
  RunContext run(host, observer ? *observer : NoObserver());
  RunUnderTrap(run, [&run] { Run(run); });
  return std::move(run.outcome);
}

}  // namespace truvo
