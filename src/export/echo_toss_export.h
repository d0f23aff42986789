#pragma once

#include <string_view>

#include "export/area_table.h"
#include "export/run_context.h"

namespace truvo {

inline constexpr std::string_view kProcessingText = "Processing: ";
inline constexpr std::string_view kTossLogName = "echotoss.log";

// Reads every tag of echotoss.log and, for each area whose tag equals it, writes the base
// path to echomail.jam, a "Processing: " line to the run log and to the console. Then it
// hands the toss log over (see HandOverTossLog). Returns with files 1 to 3 still open.
void ExportEchoToss(RunContext& run, std::string_view home_directory,
                    std::string_view export_directory, const AreaTable& table);

}  // namespace truvo
