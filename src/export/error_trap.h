#pragma once

#include <functional>
#include <string_view>

#include "board/board_files.h"
#include "export/run_context.h"
#include "platform/dos/run_error.h"

namespace truvo {

inline constexpr std::string_view kFileNotFoundMessage = "Error: File Not Found";

// Arms the trap and runs `body` under it. Every RunError raised in `body` ends up here:
// 53 appends an error-log entry, numbers from 241 and failures inside the handler show
// the untrapped report, anything else ends the run silently. Every file is closed when it
// returns.
void RunUnderTrap(RunContext& run, const std::function<void()>& body);

// Keeps what the run failed on in its outcome (kHomeNotSet: the home directory is
// not set) and leaves one line about it in the system log, so that a cron job's failures can
// be seen: at error level, or at informational level when the only failure is a missing
// echotoss.log (nothing was tossed). The board's files get nothing from it. `why` (a
// RunError's) follows the file the line names.
void RecordFailure(RunContext& run, ErrorNumber number, unsigned location,
                   const char* why = nullptr);

// What the trap does with a caught error of this number.
void HandleRunError(RunContext& run, ErrorNumber number);

// Closes every open file and appends a dated entry with `message` to the error log,
// which is closed again, its entry written whole.
void WriteErrorLogEntry(RunContext& run, std::string_view message);

// "Error N at pgm-ctr: P" on a line of its own (no location part when P is 0).
void UntrappedErrorReport(Console& console, ErrorNumber number, unsigned location);

}  // namespace truvo
