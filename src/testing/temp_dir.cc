/*
 * Sets up and inspects real files for tests. The two classes change the system in their
 * constructors and undo it in their destructors, so a ScopedWorkingDirectory declared after the
 * TempDir it enters leaves that directory before the tree is removed. Setup failures throw, while
 * clean-up errors are dropped.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace truvo::testing {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X in place, so `pattern`
  // holds the real path afterwards.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/truvo-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& path)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file sets failbit on `bytes`, yet str() still returns "".
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ReadIfThere(const std::string& path, const std::string& missing) {
  return Exists(path) ? ReadFile(path) : missing;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // Does not follow links, so a dangling symlink counts as there.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // "a\r\nb" gives "a" and "b<no line end>"; a lone CR or LF stays inside its line.
  for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(bytes.substr(at, end - at));
  }
  if (at != bytes.size()) lines.push_back(bytes.substr(at) + "<no line end>");
  return lines;
}

void MakeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

std::map<std::string, std::string> Snapshot(const std::string& root, bool times) {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // `root` itself is not listed, so an empty directory gives an empty map.
    std::string& shown = entries[std::filesystem::relative(e.path(), root).string()];
    shown = e.is_regular_file() ? ReadFile(e.path().string()) : "<dir>";
    struct stat st {};
    if (times && lstat(e.path().c_str(), &st) == 0) {
      shown += " mtime " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + " ctime " + std::to_string(st.st_ctim.tv_sec) +
               "." + std::to_string(st.st_ctim.tv_nsec);
    }
  }
  return entries;
}

}  // namespace truvo::testing
