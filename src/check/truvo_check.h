#pragma once

#include <string>
#include <vector>

namespace truvo::check {

inline constexpr int kWouldSucceed = 0;
inline constexpr int kWouldFail = 1;
inline constexpr int kUsageError = 2;

struct CheckOutput {
  int status;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// The command line of truvo-check (without the program name) over the board that
// `environment` names.
CheckOutput TruvoCheck(const std::vector<std::string>& args, std::vector<std::string> environment);

}  // namespace truvo::check
