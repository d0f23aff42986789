#include "check/truvo_check.h"

#include "check/check_report.h"
#include "check/report_format.h"

#ifndef TRUVO_VERSION
#define TRUVO_VERSION "0"
#endif

namespace truvo::check {
namespace {

constexpr std::string_view kUsage =
    "Usage: truvo-check [-v] [--json]\n"
    "Shows what a run of truvo would do now on the board that PROBOARD (or PB) names,\n"
    "changing nothing.\n"
    "\n"
    "  -v, --verbose  also list every JAM area of messages.pb\n"
    "      --json     the report as JSON, for scripts\n"
    "  -h, --help     this text\n"
    "      --version  the version\n"
    "\n"
    "Exit status: 0 when the run would succeed, 1 when it would fail, 2 for a usage error.\n";

}  // namespace

CheckOutput TruvoCheck(const std::vector<std::string>& args, std::vector<std::string> environment) {
  bool verbose = false, json = false;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") return {kWouldSucceed, std::string(kUsage), ""};
    if (arg == "--version") return {kWouldSucceed, "truvo-check " TRUVO_VERSION "\n", ""};
    if (arg == "-v" || arg == "--verbose") {
      verbose = true;
    } else if (arg == "--json") {
      json = true;
    } else {
      return {kUsageError, "",
              "truvo-check: unknown argument '" + arg + "'\nTry 'truvo-check --help'.\n"};
    }
  }
  const CheckReport report = CheckBoard(std::move(environment));
  return {report.outcome.failed ? kWouldFail : kWouldSucceed,
          json ? JsonReport(report, verbose) : TextReport(report, verbose), ""};
}

}  // namespace truvo::check
