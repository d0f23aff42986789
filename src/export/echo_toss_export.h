#pragma once

#include <string_view>

#include "board/board_files.h"
#include "export/area_table.h"
#include "export/jam_lines.h"
#include "export/run_context.h"

namespace truvo {

inline constexpr std::string_view kProcessingText = "Processing: ";

// Reads every tag of echotoss.log and, for each area whose tag equals it, writes the base
// path to echomail.jam, a "Processing: " line to the run log and to the console. Then it
// hands the toss log over (see HandOverTossLog). A toss log an earlier run handed over and
// did not finish is the whole run's work: echotoss.log then waits for the next run.
// Returns with file 1 open when a toss log is, and files 2 and 3 unless it deleted one.
void ExportEchoToss(RunContext& run, std::string_view home_directory,
                    std::string_view export_directory, const AreaTable& table, JamPaths paths);

}  // namespace truvo
