#!/usr/bin/env bash
# Checks the example units and the logrotate snippet in DIR (default examples/):
# systemd-analyze verify on the units as they are (the commands they run must be
# installed), and logrotate's dry run on the snippet, with the board's user taken as the
# one running this. Needs no running systemd.
set -euo pipefail
dir=${1:-$(dirname "$0")/../examples}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# verify wants the unit's own name; copies keep DIR untouched.
cp "$dir/truvo.service" "$dir/truvo.timer" "$work/"
# The board's user need not exist on this machine.
# Nor the board's emulator, which runs its scanner: verify checks its line with
# /bin/true in its place when it is not installed.
sed -i "s/^User=bbs$/User=$(id -un)/; s/^Group=bbs$/Group=$(id -gn)/" "$work/truvo.service"
[ -x /usr/bin/dosemu ] || sed -i 's#^ExecStart=/usr/bin/dosemu #ExecStart=/bin/true #' "$work/truvo.service"
grep -q '^ExecStart=/usr/bin/truvo$' "$work/truvo.service" || {
  echo "the example service does not run /usr/bin/truvo" >&2
  exit 1
}
SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$work/truvo.service" \
  "$work/truvo.timer" 2>&1 | tee "$work/verify.log"
if [ -s "$work/verify.log" ]; then
  echo "systemd-analyze verify found fault with the example units" >&2
  exit 1
fi
echo "--- systemd-analyze verify: truvo.service and truvo.timer pass"
# The commented alternatives (DOSBox, a scanner on Linux), uncommented, are unit lines too.
mkdir "$work/alternatives"
sed -E 's/^#((Environment|ExecStart)=)/\1/' "$work/truvo.service" >"$work/alternatives/truvo.service"
for command in /usr/bin/dosbox /usr/bin/your-scanner; do
  [ -x "$command" ] || sed -i "s#^ExecStart=$command #ExecStart=/bin/true #" \
    "$work/alternatives/truvo.service"
done
[ "$(grep -c '^ExecStart=' "$work/alternatives/truvo.service")" -eq 4 ] || {
  echo "the example service's alternatives are not the ExecStart lines expected" >&2
  exit 1
}
SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$work/alternatives/truvo.service" \
  2>&1 | tee "$work/verify.log"
if [ -s "$work/verify.log" ]; then
  echo "systemd-analyze verify found fault with the example service's alternatives" >&2
  exit 1
fi
echo "--- systemd-analyze verify: the commented alternatives pass"
sed "s/su bbs bbs/su $(id -un) $(id -gn)/" "$dir/truvo.logrotate" >"$work/truvo.logrotate"
logrotate --debug --state "$work/state" "$work/truvo.logrotate" >"$work/logrotate.log" 2>&1 || {
  cat "$work/logrotate.log" >&2
  exit 1
}
if grep -qi 'error' "$work/logrotate.log"; then
  cat "$work/logrotate.log" >&2
  exit 1
fi
echo "--- logrotate --debug: truvo.logrotate passes"
