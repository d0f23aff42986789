#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/environment.h"

namespace truvo::platform {
class RunUser;
}

namespace truvo::platform {

// The JAM header files (<base>.jhr, in any letter case) of the base directories looked in,
// each directory listed once: a board may keep thousands of bases in one directory.
class JamHeaders {
 public:
  // The base name `base` in `directory` (a DOS name; `host_directory` the host path it
  // stands for) as its files spell it: the name of its header file when the directory
  // holds one in another letter case (of several, the first in byte order); `base` when
  // it is there as given, or not at all, nor the directory (a drive's own that is
  // missing). A directory that cannot be listed raises its error: a name guessed then
  // might miss the files a scanner must find.
  // With `user` a root run's, the directory is walked under its rule (acting_user.h).
  std::string BaseNameOnDisk(const std::string& directory, const std::string& host_directory,
                             std::string_view base, const EnvLookup& env, char current_drive,
                             RunUser* user = nullptr);

  // The host directory that each base directory of a run's (a DOS name, after the current
  // drive's letter) was found to be, once: a board keeps thousands of bases in a few
  // directories, and each directory on the way is walked to once a run.
  struct FoundDirectory {
    std::string path;
    std::string existing;  // the directory as a DOS name to walk, when it exists; else ""
  };
  std::unordered_map<std::string, FoundDirectory>& Found() { return found_; }

 private:
  // A directory's header files by their name in upper case.
  using Headers = std::unordered_map<std::string, std::vector<std::string>>;
  const Headers& HeadersIn(const std::string& directory, const std::string& host_directory,
                           const EnvLookup& env, char current_drive, RunUser* user);

  std::unordered_map<std::string, Headers> directories_;
  std::unordered_map<std::string, FoundDirectory> found_;
};

}  // namespace truvo::platform
