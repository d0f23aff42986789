// truvo on Windows: the run over the Win32 host. There is no user to become and no
// set-user-ID copy to refuse: the run is whoever started it, so run it as the board's user.
#include <new>

#include "export/command_line.h"
#include "export/exit_status.h"
#include "export/run_driver.h"
#include "platform/win/win_console.h"
#include "platform/win/win_host.h"
#include "platform/win/win_process.h"

int main(int argc, char** argv) {
  namespace platform = truvo::platform;
  // Memory running out before the run's own trap is in place ends it quietly, as a
  // failed run ends (TRUVO_EXIT, read without taking memory).
  char setting[64];
  const int failed_run =
      truvo::EarlyFailureStatus(platform::WinEnvironmentValue(L"TRUVO_EXIT", setting));
  try {
    platform::PrepareWinProcess();
    // Help that cannot be delivered is no help.
    if (const auto answer = truvo::AnswerInsteadOfRunning({argv + (argc > 0), argv + argc})) {
      return platform::WriteAllTo(1, *answer) ? 0 : 1;
    }
    platform::WinHost host(platform::WinProcessEnvironment(), platform::WinConsole::Open,
                           platform::ReportToEventLog);
    return truvo::ExitStatus(truvo::RunTruvo(host));
  } catch (const std::bad_alloc&) {
    return failed_run;
  }
}
