#!/usr/bin/env bash
# Builds truvo and runs every test. Usage: ./run-tests.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build"
# A test that hangs fails instead of holding CI up (the slowest, the fault loop, takes
# a few minutes under the sanitizers).
ctest --test-dir "$build" --output-on-failure --timeout 1200 -j"$(nproc)"
