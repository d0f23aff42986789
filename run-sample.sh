#!/usr/bin/env bash
# Builds truvo, lays the bundled sample board out in a fresh temporary directory and runs
# truvo on it, then shows what it wrote.
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)
if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null; then bash scripts/install-deps.sh; fi
cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DTRUVO_TESTS=OFF >/dev/null
cmake --build build-sample --target truvo truvo_sample_board >/dev/null
work=$(mktemp -d)
"$here/build-sample/truvo_sample_board" "$work/drive-c"
cd "$work"
echo "sample board: $work/drive-c/pb (drive C: is $work/drive-c)"
echo "--- echotoss.log before the run:"
cat "$work/drive-c/pb/echotoss.log" | tr -d '\r'
echo "--- truvo says (on the terminal):"
PROBOARD='C:\PB' DOSDRIVE_C="$work/drive-c" "$here/build-sample/truvo"
echo "--- echomail.jam:"
tr -d '\r' <"$work/drive-c/pb/msgbase/echomail.jam"
echo "--- TRUVO.LOG:"
tr -d '\r' <"$work/drive-c/pb/TRUVO.LOG"
if [ -e "$work/drive-c/pb/echotoss.log" ]; then
  echo "--- echotoss.log is still there (the run failed)"
else
  echo "--- echotoss.log was deleted (the run succeeded)"
fi
