#pragma once

#include "platform/host.h"

namespace truvo {

// One whole run of the utility against the host. Every ending, failures included, comes
// back here; the process then exits with code 0.
void RunTruvo(platform::Host& host);

}  // namespace truvo
