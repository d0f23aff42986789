#include "export/run_driver.h"

#include "export/area_table.h"
#include "export/configuration.h"
#include "export/echo_toss_export.h"
#include "export/error_trap.h"
#include "export/home_directory.h"
#include "export/jam_lines.h"

namespace truvo {

RunOutcome RunTruvo(platform::Host& host, RunObserver* observer) {
  RunContext run(host);
  run.observer = observer;
  if (observer) observer->Watch(run.outcome);
  RunUnderTrap(run, [&run] {
    auto& outcome = run.outcome;
    // A setting that is not understood ends the run before anything is written.
    outcome.step = "reading TRUVO_PATHS";
    run.jam_paths = ReadJamPaths(run.host.Environment(), &outcome.subject);
    outcome.step = "finding the home directory";
    const std::string home = FindHomeDirectory(run);
    outcome.home_directory = home;
    // Run from the board's drive, as under DOS: a path of the board's files that names no
    // drive (an empty export directory is "\") stays on it.
    run.host.ChangeDrive(home);
    // One run at a time on a board: a second waits, then does what a later run would.
    outcome.step = "taking the board's lock";
    run.host.LockDirectory(home);
    outcome.step = "reading config.pro";
    outcome.export_directory = ReadConfiguration(run, home);
    outcome.step = "reading messages.pb";
    const AreaTable table = BuildAreaTable(run, home);
    if (run.observer) run.observer->AreasRead(table);
    // Deletes echotoss.log once every tag in it is handled.
    outcome.step = "exporting echotoss.log";
    ExportEchoToss(run, home, outcome.export_directory, table);
    outcome.step = "closing the files";
    run.files.CloseAll();
    EndRun(run);
  });
  return std::move(run.outcome);
}

}  // namespace truvo
