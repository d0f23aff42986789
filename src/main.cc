#include <new>

#include "export/command_line.h"
#include "export/exit_status.h"
#include "export/run_driver.h"
#include "platform/posix/acting_user.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/process.h"
#include "platform/terminal/tty_terminal.h"

int main(int argc, char** argv) {
  // Memory running out before the run's own trap is in place ends it quietly, as a
  // failed run ends (TRUVO_EXIT, read without taking memory).
  const int failed_run =
      truvo::EarlyFailureStatus(truvo::platform::ProcessEnvironmentValue(truvo::kExitVariable));
  try {
    if (!truvo::platform::PrepareProcess(failed_run)) return failed_run;
    // Help that cannot be delivered is no help.
    if (const auto answer = truvo::AnswerInsteadOfRunning({argv + (argc > 0), argv + argc})) {
      return truvo::platform::WriteAll(1, *answer) ? 0 : 1;
    }
    // Started by root, the run becomes the board's user where the rule says.
    truvo::platform::PosixHost host(truvo::platform::ProcessEnvironment(),
                                    truvo::platform::TtyTerminal::OpenControlling, {},
                                    truvo::platform::ActAs::kBoardUser);
    return truvo::ExitStatus(truvo::RunTruvo(host));
  } catch (const std::bad_alloc&) {
    return failed_run;
  }
}
