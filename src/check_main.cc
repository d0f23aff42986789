#include <new>
#include <string>

#include "check/truvo_check.h"
#include "platform/process.h"

namespace {
// No report could be delivered (also when the report cannot be written).
constexpr int kNoReport = 3;
}  // namespace

int main(int argc, char** argv) {
  try {
    if (!truvo::platform::PrepareProcess(kNoReport)) {
      truvo::platform::WriteAll(
          2, std::string("truvo-check: ") + truvo::platform::kSetUserIdRefused + "\n");
      return truvo::check::kUsageError;
    }
    const truvo::check::CheckOutput output =
        truvo::check::TruvoCheck(std::vector<std::string>(argv + (argc > 0), argv + argc),
                                 truvo::platform::ProcessEnvironment());
    // A report that cannot be delivered whole is no report.
    if (!truvo::platform::WriteAll(1, output.out)) return kNoReport;
    truvo::platform::WriteAll(2, output.err);
    return output.status;
  } catch (const std::bad_alloc&) {
    truvo::platform::WriteAll(2, "truvo-check: out of memory\n");
    return kNoReport;
  }
}
