#include "export/run_driver.h"
#include "platform/posix_host.h"
#include "platform/process.h"

int main() {
  truvo::platform::PrepareProcess();
  truvo::platform::PosixHost host(truvo::platform::ProcessEnvironment(),
                                  truvo::platform::TtyTerminal::OpenControlling);
  truvo::RunTruvo(host);
  return 0;
}
