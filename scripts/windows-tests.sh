#!/usr/bin/env bash
# Cross-builds the host-neutral core (dos, fileio, export, the check's report code) and
# the Windows host for 64-bit Windows with mingw-w64, linked -static, and runs their unit
# tests under Wine, so that nothing host-specific creeps into the core; then truvo.exe end
# to end beside the Linux build's truvo (tests/windows/run.sh), and packs the release zip
# (<build-dir>/truvo-<version>-windows-x86_64.zip: truvo.exe, README.md, LICENSE).
# Usage: scripts/windows-tests.sh [build-dir [linux-build-dir]]; the Linux build (build/,
# as ./run-tests.sh makes it) gives the reference run and writes the sample boards.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
build=${1:-build-windows}
linux=${2:-build}
if [ ! -x "$linux/truvo" ] || [ ! -x "$linux/truvo_sample_board" ]; then
  echo "no Linux build in $linux to compare with: run ./run-tests.sh first" >&2
  exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTRUVO_WERROR=ON >/dev/null
cmake --build "$build"
# A prefix of this run's own, thrown away after; no Wine message, no Mono or Gecko
# installer, no menu entries, and no debugger or crash dialog for a test that crashes:
# it fails, and its output says why.
export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Debian keeps the 64-bit loader and server out of PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The server outlives this script's commands for the whole run (the first test does not pay
# for starting it); its output goes nowhere, since it would hold a pipe open after we end.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  </dev/null >/dev/null 2>&1
"$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
  </dev/null >/dev/null 2>&1 || true
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)" </dev/null
WINE=$wine bash tests/windows/run.sh "$build" "$linux" </dev/null
version=$(sed -nE 's/^project\(truvo VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
zip="$build/truvo-$version-windows-x86_64.zip"
rm -f "$zip"
zip -j -q "$zip" "$build/truvo.exe" README.md LICENSE
unzip -l "$zip"
