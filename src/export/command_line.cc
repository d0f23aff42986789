/*
 * Decides from the argument list alone whether truvo answers with a fixed text instead of running;
 * the views it returns point at constants of static storage, so they stay valid after the call.
 */
#include "export/command_line.h"

#include "export/version.h"

namespace truvo {
namespace {

constexpr std::string_view kHelp =
    "Usage: truvo\n"
    "Exports the echomail areas a ProBoard board tossed: every tag of echotoss.log that\n"
    "names a JAM area of messages.pb has the area's base path written to echomail.jam,\n"
    "for a JAM mail scanner, and to TRUVO.LOG; then echotoss.log is deleted. Asks\n"
    "nothing and prints nothing; arguments other than -h, --help or --version alone\n"
    "are ignored.\n"
    "\n"
    "Environment:\n"
    "  PROBOARD, PB  the board's home directory, as the board knows it (C:\\PB)\n"
    "  DOSDRIVE_X    the host directory that stands for drive X: (DOSDRIVE_C=/srv/dos/c)\n"
    "  TRUVO_PATHS   dos (or unset): echomail.jam gets the board's paths; host: host paths\n"
    "  TRUVO_EXIT    zero (or unset): every run exits 0; status: a failed run exits 1\n"
    "\n"
    "See truvo(1), and truvo-check(1) for what a run would do now.\n";

// Joined at compile time, so TRUVO_VERSION has to expand to a string literal.
constexpr std::string_view kVersion = "truvo " TRUVO_VERSION "\n";

}  // namespace

std::optional<std::string_view> AnswerInsteadOfRunning(const std::vector<std::string>& args) {
  // Checked first, so that args[0] exists below; an empty list and a pair such as `--help x` both
  // end here with no answer.
  if (args.size() != 1) return std::nullopt;
  // -h as truvo-check has it: a sysop who tries it gets the help, not a run.
  if (args[0] == "--help" || args[0] == "-h") return kHelp;
  if (args[0] == "--version") return kVersion;
  return std::nullopt;
}

}  // namespace truvo
