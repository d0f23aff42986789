#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) and runs each for a while over
# its seed corpus in fuzz/corpus. Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh fuzz
seconds=${1:-20}
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRUVO_FUZZ=ON -DTRUVO_TESTS=OFF >/dev/null
cmake --build build-fuzz
# Whole paths: a target may change its current directory.
out=$PWD/build-fuzz
# The targets' boards in memory where there is room: a whole run syncs its files, which on
# a disk costs far more than the run.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/truvo-fuzz.XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
# The targets CMake builds, as fuzz/targets.txt lists them.
while read -r target; do
  # New inputs go to a corpus of the build's own; the seeds in the repo are only read.
  mkdir -p "$out/corpus-$target"
  echo "fuzzing $target for ${seconds}s"
  if ! "$out/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="$out/$target-" \
    "$out/corpus-$target" "$PWD/fuzz/corpus/$target" </dev/null >"$out/$target.log" 2>&1; then
    cat "$out/$target.log"
    exit 1
  fi
  tail -n 1 "$out/$target.log"
done <fuzz/targets.txt
