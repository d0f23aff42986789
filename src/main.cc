#include <new>

#include "export/run_driver.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/process.h"

int main() {
  // Memory running out before the run's own trap is in place ends it quietly, as a
  // failed run ends.
  constexpr int kFailedRun = 0;
  try {
    if (!truvo::platform::PrepareProcess(kFailedRun)) return kFailedRun;
    truvo::platform::PosixHost host(truvo::platform::ProcessEnvironment(),
                                    truvo::platform::TtyTerminal::OpenControlling);
    truvo::RunTruvo(host);
  } catch (const std::bad_alloc&) {
    return kFailedRun;
  }
  return 0;
}
