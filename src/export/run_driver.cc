#include "export/run_driver.h"

#include "export/area_table.h"
#include "export/configuration.h"
#include "export/echo_toss_export.h"
#include "export/error_trap.h"
#include "export/home_directory.h"

namespace truvo {

void RunTruvo(platform::Host& host) {
  RunContext run(host);
  RunUnderTrap(run, [&run] {
    run.nul_text = std::string(1, '\0');
    const std::string home = FindHomeDirectory(run);
    run.home_directory = home;
    // Run from the board's drive, as under DOS: a path of the board's files that names no
    // drive (an empty export directory is "\") stays on it.
    run.host.ChangeDrive(home);
    // One run at a time on a board: a second waits, then does what a later run would.
    run.host.LockDirectory(home);
    const std::string export_directory = ReadConfiguration(run, home);
    const AreaTable table = BuildAreaTable(run, home);
    // Deletes echotoss.log once every tag in it is handled.
    ExportEchoToss(run, home, export_directory, table);
    run.files.CloseAll();
    EndRun(run);
  });
}

}  // namespace truvo
