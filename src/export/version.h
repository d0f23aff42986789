#pragma once

// The version both commands give for --version: the project's, as CMake passes it; "0"
// for a build without it.
#ifndef TRUVO_VERSION
#define TRUVO_VERSION "0"
#endif
