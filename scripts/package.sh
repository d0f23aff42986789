#!/usr/bin/env bash
# Builds the Debian package of truvo in build-package/ and lists it; lints the manual
# pages. With --install (as root) it also installs the package and runs the installed
# commands on the sample board.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
bash scripts/install-deps.sh package
mandoc -Tlint -Wwarning man/truvo.1 man/truvo-check.1
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRUVO_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package
rm -f build-package/truvo_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/truvo_*.deb)
echo "--- $deb:"
dpkg-deb -c "$deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# cmake --install puts the same files in place.
cmake --install build-package --prefix "$work/prefix" >/dev/null
for f in bin/truvo bin/truvo-check share/man/man1/truvo.1 share/man/man1/truvo-check.1 \
  share/doc/truvo/README.md; do
  [ -e "$work/prefix/$f" ] || { echo "cmake --install did not install $f" >&2; exit 1; }
done
[ "${1:-}" = --install ] || exit 0

dpkg -i "$deb"
truvo-check --version
man -w truvo truvo-check
build-package/truvo_sample_board "$work/c" >/dev/null
cd "$work"
export PROBOARD='C:\PB' DOSDRIVE_C="$work/c"
truvo-check
truvo
lines=$(tr -d '\r' <"$work/c/pb/msgbase/echomail.jam" | wc -l)
if [ "$lines" != 3 ] || [ -e "$work/c/pb/echotoss.log" ]; then
  echo "the installed truvo did not export the sample board" >&2
  exit 1
fi
echo "--- the installed truvo exported the sample board: $lines lines in echomail.jam"
cd "$here"
