/*
 * Carries out the command line of truvo-check: it reads the options, has CheckBoard report through
 * a text or JSON writer, and turns the outcome into an exit status. Help, version and a wrong
 * command line return before the board is looked at. The report either goes piece by piece to the
 * caller's function or is collected in the returned CheckOutput. The options are read through
 * getopt's global state, so calls must not overlap.
 */
#include "check/truvo_check.h"

#include <getopt.h>

#include "check/check_report.h"
#include "check/report_format.h"
#include "export/version.h"

namespace truvo::check {
namespace {

constexpr std::string_view kUsage =
    "Usage: truvo-check [-v] [--json] [--strict]\n"
    "Shows what a run of truvo would do now on the board that PROBOARD (or PB) names,\n"
    "changing nothing, and when the run would fail, why and what to do.\n"
    "\n"
    "  -v, --verbose  also list every JAM area of messages.pb by its area number\n"
    "      --json     the report as JSON, for scripts\n"
    "      --strict   exit 1 also when a run would succeed but the report warns\n"
    "  -h, --help     this text\n"
    "      --version  the version\n"
    "\n"
    "Environment, as for truvo (each changes the report):\n"
    "  PROBOARD, PB   the board's home directory, as the board knows it (C:\\PB)\n"
    "  DOSDRIVE_X     the host directory that stands for drive X: (DOSDRIVE_C=/srv/dos/c)\n"
    "  TRUVO_PATHS    dos (or unset): the board's paths in echomail.jam; host: host paths,\n"
    "                 with the warnings of a scanner on the host\n"
    "  TRUVO_EXIT     zero (or unset), status; any other value makes the run fail\n"
    "\n"
    "Exit status:\n"
    "  0  a run would succeed, or there is nothing tossed (no echotoss.log)\n"
    "  1  a run would fail (the report says why), or with --strict, the report warns\n"
    "  2  the command line is wrong\n"
    "  3  the report could not be written\n"
    "\n"
    "See truvo-check(1) and truvo(1).\n";

// Options with no short form.
constexpr int kVersion = 256;
// getopt_long returns these two values where a short option gives its letter, so both lie above
// 255, where no character can equal them.
constexpr int kStrict = 257;

CheckOutput UsageError(const std::string& what) {
  return {kUsageError, "", "truvo-check: " + what + "\nTry 'truvo-check --help'.\n"};
}

}  // namespace

CheckOutput TruvoCheck(const std::vector<std::string>& args, std::vector<std::string> environment,
                       const std::function<void(std::string_view)>& out, platform::ActAs act_as) {
  // The 'j' is just the value returned for --json: the option string below has no j, so -j is
  // refused as unknown.
  static const option kOptions[] = {
      {"verbose", no_argument, nullptr, 'v'},    {"json", no_argument, nullptr, 'j'},
      {"help", no_argument, nullptr, 'h'},       {"version", no_argument, nullptr, kVersion},
      {"strict", no_argument, nullptr, kStrict}, {nullptr, 0, nullptr, 0},
  };
  // getopt takes the first word for the program's name and starts at the next. argv points into
  // these strings, so words must not change once argv is filled.
  std::vector<std::string> words{"truvo-check"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  bool verbose = false, json = false, strict = false;
  // getopt keeps its position in globals; without the reset, a second call in the same process
  // would go on from where the last one stopped.
  optind = 0;  // a fresh scan, as glibc has it
  opterr = 0;  // the messages are this program's own
  // "+": options end at the first operand, which is then refused.
  for (int c; (c = getopt_long(argc, argv.data(), "+vh", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'v':
        verbose = true;
        break;
      case 'j':
        json = true;
        break;
      case 'h':
        // Returns at once, so options after --help are not looked at, while a wrong one before it
        // has already been refused.
        return {kWouldSucceed, std::string(kUsage), ""};
      case kStrict:
        strict = true;
        break;
      case kVersion:
        return {kWouldSucceed, "truvo-check " TRUVO_VERSION "\n", ""};
      default:
        return UsageError("unknown option '" + std::string(argv[optind - 1]) + "'");
    }
  }
  // For "board -v" the scan stops at the first word and 'board' is reported; the -v is never read.
  if (optind < argc) return UsageError("unexpected argument '" + std::string(argv[optind]) + "'");
  CheckOutput output{kWouldSucceed, "", ""};
  // Without a function to pass pieces to, the lambda collects them. It holds a reference to
  // output, which must therefore outlive the writer.
  ReportOutput to = out ? ReportOutput(out)
                        : ReportOutput([&output](std::string_view piece) { output.out += piece; });
  const auto writer =
      json ? JsonWriter(std::move(to), verbose) : TextWriter(std::move(to), verbose);
  const CheckReport report = CheckBoard(std::move(environment), writer.get(), act_as);
  // A run that fails with nothing tossed still counts as a success. --strict looks at the warnings
  // alone: that same run with one warning gives 0 without the option and 1 with it.
  if (report.outcome.failed && !report.outcome.nothing_tossed) output.status = kWouldFail;
  if (strict && !report.warnings.empty()) output.status = kWouldFail;
  return output;
}

}  // namespace truvo::check
