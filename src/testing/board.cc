/*
 * Lays out a test board on the host's disk and can hold its lock against a run. The constructor
 * makes the directories before the files that go into them, leaving a board without areas until
 * Areas writes some.
 */
#include "testing/board.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace truvo::testing {

Board::Board() {
  MakeDirectory(dir / "pb/jam");
  MakeDirectory(dir / "cwd");
  WriteFile(Pb(board::kConfigFile), ConfigRecord("C:\\PB\\JAM"));
  WriteFile(Pb(board::kAreasFile), "");
}

void Board::Areas(const std::vector<std::string>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += r;
  WriteFile(Pb(board::kAreasFile), bytes);
}

int HoldBoardLock(const std::string& path, bool by_process) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  // The zeroed fields count: l_start makes the range begin at byte 0, and F_OFD_SETLK demands an
  // l_pid of 0.
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_len = 1;
  // Neither command waits, so a lock held elsewhere ends in the exception below.
  if (fcntl(fd, by_process ? F_SETLK : F_OFD_SETLK, &range) != 0) {
    close(fd);
    throw std::runtime_error("cannot lock " + path);
  }
  return fd;
}

void Board::Toss(const std::string& bytes) { WriteFile(Pb(board::kTossLog), bytes); }

}  // namespace truvo::testing
