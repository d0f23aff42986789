#pragma once

#include "export/run_context.h"
#include "platform/host.h"

namespace truvo {

// One whole run of the utility against the host. Every ending, failures included, comes
// back here; the process then exits as ExitStatus (export/exit_status.h) says of what it
// came to. `observer`, if any, is told of the work.
RunOutcome RunTruvo(platform::Host& host, RunObserver* observer = nullptr);

}  // namespace truvo
