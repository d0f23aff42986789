#!/usr/bin/env bash
# Builds truvo, lays the bundled sample board out in a fresh temporary directory, shows
# truvo-check's report of what a run will do, runs truvo on it, then shows what it wrote.
# The board is removed afterwards unless --keep is given.
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)
if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null || ! command -v ninja >/dev/null; then
  bash scripts/install-deps.sh
fi
keep=false
[ "${1:-}" = --keep ] && keep=true
echo "building truvo in build-sample/ ..."
# Ninja counts its steps in order ("[12/30]"); a directory left by another generator is
# configured afresh.
if [ -f build-sample/CMakeCache.txt ] &&
  ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build-sample/CMakeCache.txt; then
  rm -rf build-sample
fi
cmake -S . -B build-sample -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRUVO_TESTS=OFF >/dev/null
# One line per step, as it happens.
cmake --build build-sample --target truvo truvo-check truvo_sample_board |
  sed -u -nE 's#^(\[[0-9]+/[0-9]+\]) ([A-Za-z+ ]+) (CMakeFiles/[^/]+\.dir/)?#  \1 \2 #p'
echo "built."
work=$(mktemp -d)
if $keep; then
  trap 'echo "--- the board is kept in $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
"$here/build-sample/truvo_sample_board" "$work/drive-c"
cd "$work"
echo "sample board: $work/drive-c/pb (drive C: is $work/drive-c; removed afterwards unless --keep)"
echo "--- echotoss.log before the run:"
tr -d '\r' <"$work/drive-c/pb/echotoss.log"
export PROBOARD='C:\PB' DOSDRIVE_C="$work/drive-c"
echo "--- truvo-check (what the run will do; it changes nothing):"
"$here/build-sample/truvo-check" || true
# truvo writes to the terminal itself (/dev/tty), which a cron job or a CI run lacks.
if { : >/dev/tty; } 2>/dev/null; then
  echo "--- truvo says (on the terminal):"
else
  echo "--- console lines are dropped without a terminal; TRUVO.LOG holds them"
fi
"$here/build-sample/truvo"
echo "--- echomail.jam:"
tr -d '\r' <"$work/drive-c/pb/msgbase/echomail.jam"
echo "--- TRUVO.LOG:"
tr -d '\r' <"$work/drive-c/pb/TRUVO.LOG"
if [ -e "$work/drive-c/pb/echotoss.log" ]; then
  echo "--- echotoss.log is still there (the run failed)"
else
  echo "--- echotoss.log was deleted (the run succeeded)"
fi
