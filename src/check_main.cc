#include "check/truvo_check.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  truvo::platform::PrepareProcess();
  const truvo::check::CheckOutput output =
      truvo::check::TruvoCheck(std::vector<std::string>(argv + (argc > 0), argv + argc),
                               truvo::platform::ProcessEnvironment());
  // A report that cannot be delivered whole is no report.
  if (!truvo::platform::WriteAll(1, output.out)) return 3;
  truvo::platform::WriteAll(2, output.err);
  return output.status;
}
