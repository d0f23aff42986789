#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/acting_user.h"

namespace truvo::check {

inline constexpr int kWouldSucceed = 0;
inline constexpr int kWouldFail = 1;
inline constexpr int kUsageError = 2;

struct CheckOutput {
  int status;
  std::string out;  // for standard output, unless it went to `out` as it came
  std::string err;  // for standard error
};

// The command line of truvo-check (without the program name) over the board that
// `environment` names. The report goes to `out` piece by piece as the run goes, when
// given. `act_as`: as the run's host (kBoardUser: a check by root acts as the board's
// user exactly where a run would).
CheckOutput TruvoCheck(const std::vector<std::string>& args, std::vector<std::string> environment,
                       const std::function<void(std::string_view)>& out = {},
                       platform::ActAs act_as = platform::ActAs::kStartingUser);

}  // namespace truvo::check
