#pragma once

#include <string>
#include <vector>

namespace truvo::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `binary` with exactly `env` as its environment, in `cwd`, in a session of its own
// (so it has no terminal), with standard input from /dev/null.
ProcessResult RunProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd);

}  // namespace truvo::testing
