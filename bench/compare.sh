#!/usr/bin/env bash
# Times truvo's whole run against the least the same I/O costs, alternating the two so that
# a busy machine slows both alike, and prints the fastest of each and their ratio.
# Usage: bench/compare.sh [tags: 10000, 100000 or 1000000] [rounds]
# (after bash scripts/install-deps.sh bench && ./run-tests.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
tags=${1:-100000}
rounds=${2:-20}
bench=build/truvo_bench
[ -x "$bench" ] || {
  echo "build the benchmark first: bash scripts/install-deps.sh bench && ./run-tests.sh" >&2
  exit 1
}
one() {
  "$bench" --benchmark_filter="$1/$tags\$" --benchmark_min_time=0.3 --benchmark_format=csv \
    2>/dev/null | tail -1 | cut -d, -f3
}
for _ in $(seq "$rounds"); do
  echo "truvo $(one BM_FullRun)"
  echo "least $(one BM_SameIoAtTheLeast)"
done | awk -v tags="$tags" '
  { if (!($1 in best) || $2 < best[$1]) best[$1] = $2 }
  END { printf "%d tags: truvo %.1f ms, the same I/O at the least %.1f ms, ratio %.2f\n",
               tags, best["truvo"], best["least"], best["truvo"] / best["least"] }'
