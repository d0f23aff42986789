// with_private_log SOCKET SCRATCH BINARY [ARG...]: runs BINARY in a mount namespace whose
// /dev/log is SOCKET (SCRATCH: an empty directory), for tests that start truvo from a
// shell. Exits 126 without running it when that cannot be had.
#include <unistd.h>

#include <cstdio>

#include "testing/system_log.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SOCKET SCRATCH BINARY [ARG...]\n", argv[0]);
    return 2;
  }
  const std::string why = truvo::testing::EnterPrivateSystemLog(argv[1], argv[2]);
  if (!why.empty()) {
    std::fprintf(stderr, "%s: no private /dev/log: %s\n", argv[0], why.c_str());
    return 126;
  }
  execv(argv[3], argv + 3);
  std::perror(argv[3]);
  return 127;
}
