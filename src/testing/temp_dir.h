#pragma once

#include <map>
#include <string>
#include <vector>

namespace truvo::testing {

// A fresh directory under TMPDIR, removed with everything in it when this goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Works in `path` until this goes away.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string previous_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The bytes of the file at `path`, or `missing` where there is none.
std::string ReadIfThere(const std::string& path, const std::string& missing = "<none>");
bool Exists(const std::string& path);
// The lines of `bytes`, each without its CR LF; a last line that has none is kept with
// "<no line end>" after it.
std::vector<std::string> CrLfLines(const std::string& bytes);
void MakeDirectory(const std::string& path);

// Every entry under `root` (by its path relative to `root`) with its bytes ("<dir>" for a
// directory), and with `times` its modification and status-change times too.
std::map<std::string, std::string> Snapshot(const std::string& root, bool times = false);

}  // namespace truvo::testing
