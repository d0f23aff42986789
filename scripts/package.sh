#!/usr/bin/env bash
# Builds the Debian package of truvo from debian/ with dpkg-buildpackage, in a copy of the
# source under build-package/, and checks it with lintian (any error or warning fails);
# lints the manual pages and checks the example units. With --install (as root) it also
# installs the package, runs its autopkgtest (the installed commands on the sample board)
# and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package
mandoc -Tlint -Wwarning man/truvo.1 man/truvo-check.1

out=build-package
rm -rf "$out"
mkdir -p "$out/truvo"
# dpkg-buildpackage leaves its results beside the source: a copy keeps them in $out.
tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$out/truvo"
(cd "$out/truvo" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 || {
  tail -50 "$out/build.log" >&2
  exit 1
}
deb=$(ls "$out"/truvo_*.deb)
echo "--- $deb:"
dpkg-deb -c "$deb"
echo "--- lintian:"
lintian --fail-on error,warning --display-info --pedantic "$out"/truvo_*.changes
echo "--- lintian: no error, no warning"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# cmake --install puts the same files in place.
cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRUVO_TESTS=OFF >/dev/null
cmake --build "$out/cmake" >/dev/null
cmake --install "$out/cmake" --prefix "$work/prefix" >/dev/null
for f in bin/truvo bin/truvo-check share/man/man1/truvo.1 share/man/man1/truvo-check.1 \
  share/doc/truvo/README.md share/doc/truvo/examples/truvo.service; do
  [ -e "$work/prefix/$f" ] || { echo "cmake --install did not install $f" >&2; exit 1; }
done
[ "${1:-}" = --install ] || exit 0

dpkg -i "$deb"
truvo-check --version
man -w truvo truvo-check
bash scripts/check-units.sh /usr/share/doc/truvo/examples
# The package's autopkgtest, as autopkgtest runs it: from the source tree, with a
# private temporary directory.
mkdir "$work/autopkgtest"
(cd "$out/truvo" && AUTOPKGTEST_TMP="$work/autopkgtest" debian/tests/sample-board)
dpkg -r truvo
if [ -e /usr/bin/truvo ] || [ -e /usr/share/doc/truvo ] || dpkg -s truvo >/dev/null 2>&1; then
  echo "removing the package left files behind" >&2
  exit 1
fi
echo "--- the package installed, ran its test and was removed"
