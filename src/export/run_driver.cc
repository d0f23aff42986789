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
    const std::string export_directory = ReadConfiguration(run, home);
    const AreaTable table = BuildAreaTable(run, home);
    ExportEchoToss(run, home, export_directory, table);
    run.files.CloseAll();
    // Only a run that got this far has handled every tag.
    run.files.DeleteFiles(JoinText(home, "echotoss.log"));
    EndRun(run);
  });
}

}  // namespace truvo
