// Preloaded (LD_PRELOAD) into a binary under test: the allocation numbered
// TRUVO_FAILING_ALLOCATION (from 0, counting every malloc and calloc of the process and of
// its children, which go on counting from where it was) fails as memory running out
// does; "allocation failed" then goes to standard error, so that a test can tell a run
// that got that far. Nothing else changes.
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
}

namespace {

long allocations = 0;
long failing = -2;  // -2: not read yet; -1: none

bool Fails() {
  if (failing == -2) {
    const char* value = getenv("TRUVO_FAILING_ALLOCATION");
    failing = value != nullptr ? atol(value) : -1;
  }
  if (allocations++ != failing) return false;
  constexpr char kSaid[] = "allocation failed\n";
  if (write(2, kSaid, sizeof kSaid - 1) < 0) return true;
  return true;
}

}  // namespace

extern "C" void* malloc(size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}
