#!/usr/bin/env bash
# The Windows build end to end under Wine, beside the Linux build: the sample board (and
# one whose messages.pb is there in several letter cases) exported byte for byte as on
# Linux; the hand-over with a board writer that shares delete (its next line lands in the
# handed-over file and is exported in the same run) and with one that does not (the run
# fails with 70 and keeps echotoss.log whole for the next run); a run that waits while
# another holds the board's lock; two runs started together; TRUVO_PATHS=host giving
# Windows paths; the console (in tmux) showing CP437 glyphs.
#
#   tests/windows/run.sh WINDOWS_BUILD LINUX_BUILD
#
# WINEPREFIX (a prepared prefix), WINEDEBUG and WINE (the loader) come from the caller
# (scripts/windows-tests.sh).
set -euo pipefail
wine=${WINE:-wine}
win=$(cd "$1" && pwd)
lin=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Wine shows the host's / as drive Z:.
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
board() { "$lin/truvo_sample_board" "$1/c" >/dev/null; }
linux_run() { (cd "$1/c/pb" && PROBOARD='C:\PB' DOSDRIVE_C="$1/c" TRUVO_EXIT=status "$lin/truvo"); }
windows_run() {
  (cd "$1/c/pb" && PROBOARD='C:\PB' DOSDRIVE_C="$(winpath "$1/c")" TRUVO_EXIT=status \
    "$wine" "$win/truvo.exe")
}
# The board's files, its lock file too, compared byte for byte.
same_board() { diff -r "$1" "$2" >/dev/null; }
tags() { tr -d '\r' <"$1" | sort | tr '\n' ' '; }

# 1. The sample board, and one whose messages.pb has other spellings beside it.
for layout in sample cases; do
  for host in linux windows; do
    board "$work/$layout-$host"
    if [ $layout = cases ]; then
      pb="$work/$layout-$host/c/pb"
      # No exact spelling: the first in byte order (MESSAGES.PB) holds the areas.
      mv "$pb/messages.pb" "$pb/MESSAGES.PB"
      : >"$pb/Messages.pb"
    fi
  done
  linux_run "$work/$layout-linux" || fail "$layout: the Linux run failed"
  if windows_run "$work/$layout-windows"; then
    if same_board "$work/$layout-linux" "$work/$layout-windows"; then
      pass "$layout board: truvo.exe wrote what the Linux build wrote, byte for byte"
    else
      diff -r "$work/$layout-linux" "$work/$layout-windows" >&2 || true
      fail "$layout board: the files differ from the Linux run's"
    fi
  else
    fail "$layout board: truvo.exe failed (exit $?)"
  fi
done

# 2. A writer that shares delete appends once truvo has handed the file over.
b="$work/share"
board "$b"
pb="$b/c/pb"
"$wine" "$win/win_writer.exe" append share "$(winpath "$pb/echotoss.log")" FIDONEWS LINUX.GENERAL \
  "$(winpath "$b/ready")" renamed &
writer=$!
for _ in $(seq 200); do [ -e "$b/ready" ] && break; sleep 0.05; done
windows_run "$b" || fail "share: truvo.exe failed"
wait $writer || fail "share: the writer did not see the hand-over"
if [ ! -e "$pb/echotoss.log" ] && [ ! -e "$pb/TRUVO.TOS" ] &&
  [ "$(grep -c Processing "$pb/TRUVO.LOG")" = 5 ] &&
  [ "$(tail -n 1 "$pb/TRUVO.LOG" | tr -d '\r')" = 'Processing: C:\PB\MSGBASE\LINUX' ]; then
  pass "share: the line written after the hand-over was exported in the same run"
else
  fail "share: $(ls "$pb"), TRUVO.LOG: $(tr -d '\r' <"$pb/TRUVO.LOG" | tr '\n' '|')"
fi

# 3. A writer that does not share delete (as fopen opens) holds the file through the run.
b="$work/noshare"
board "$b"
pb="$b/c/pb"
before=$(tags "$pb/echotoss.log")
"$wine" "$win/win_writer.exe" append noshare "$(winpath "$pb/echotoss.log")" FIDONEWS LINUX.GENERAL \
  "$(winpath "$b/ready")" "$(winpath "$b/release")" &
writer=$!
for _ in $(seq 200); do [ -e "$b/ready" ] && break; sleep 0.05; done
if windows_run "$b"; then fail "noshare: the run did not fail"; fi
expected=$(printf '%s\n' $before FIDONEWS | sort | tr '\n' ' ')
if [ -e "$pb/echotoss.log" ] && [ "$(tags "$pb/echotoss.log")" = "$expected" ] &&
  [ ! -e "$pb/TRUVO.TOS" ]; then
  pass "noshare: the run failed and kept echotoss.log whole while the writer held it"
else
  fail "noshare: $(ls "$pb")"
fi
touch "$b/release"
wait $writer || fail "noshare: the writer failed"
windows_run "$b" || fail "noshare: the next run failed"
if [ ! -e "$pb/echotoss.log" ] && grep -q 'LINUX' "$pb/msgbase/echomail.jam"; then
  pass "noshare: the next run exported every tag"
else
  fail "noshare: the next run left $(ls "$pb")"
fi

# 4. A run waits while another holds the board's lock, and then runs.
b="$work/lock"
board "$b"
pb="$b/c/pb"
"$wine" "$win/win_writer.exe" lock "$(winpath "$pb/TRUVO.LCK")" "$(winpath "$b/ready")" \
  "$(winpath "$b/release")" &
holder=$!
for _ in $(seq 200); do [ -e "$b/ready" ] && break; sleep 0.05; done
windows_run "$b" &
run=$!
sleep 2
if [ -e "$pb/echotoss.log" ] && [ ! -e "$pb/TRUVO.LOG" ]; then
  pass "lock: a run touched nothing while the board's lock was held"
else
  fail "lock: the run went on under a held lock"
fi
touch "$b/release"
wait $holder || fail "lock: the holder failed"
wait $run || fail "lock: the run failed once the lock was free"
[ -e "$pb/echotoss.log" ] && fail "lock: echotoss.log was not exported after the wait"

# 5. Two runs at once: one exports, the other then finds nothing tossed.
board "$work/one"
linux_run "$work/one"
b="$work/two"
board "$b"
windows_run "$b" &
first=$!
windows_run "$b" &
second=$!
wait $first || fail "two at once: a run failed"
wait $second || fail "two at once: a run failed"
pb="$b/c/pb"
if cmp -s "$pb/msgbase/echomail.jam" "$work/one/c/pb/msgbase/echomail.jam" &&
  [ "$(grep -c Processing "$pb/TRUVO.LOG")" = 3 ] && grep -q 'File Not Found' "$pb/truvo.err"; then
  pass "two at once: one run exported, the other found nothing tossed"
else
  fail "two at once: $(ls "$pb"), TRUVO.LOG: $(tr -d '\r' <"$pb/TRUVO.LOG" | tr '\n' '|')"
fi

# 7. TRUVO_PATHS=host: Windows paths, each existing directory as it is spelled on disk.
b="$work/host-paths"
board "$b"
if (cd "$b/c/pb" && PROBOARD='C:\PB' DOSDRIVE_C="$(winpath "$b/c")" TRUVO_PATHS=host \
  TRUVO_EXIT=status "$wine" "$win/truvo.exe"); then
  first=$(head -n 1 "$b/c/pb/msgbase/echomail.jam" | tr -d '\r')
  if [ "$first" = "$(winpath "$b/c")\pb\msgbase\LINUX" ]; then
    pass "host paths: echomail.jam names the bases by their Windows paths"
  else
    fail "host paths: echomail.jam begins with $first"
  fi
else
  fail "host paths: truvo.exe failed"
fi

# 6. The console (Wine's, in tmux): each byte of a base path as its code-page-437 glyph.
if command -v tmux >/dev/null; then
  b="$work/console"
  board "$b"
  pb="$b/c/pb"
  perl -0777 -pi -e 's/MSGBASE\\FIDONEWS/MSGBASE\\FIDO\x82\x01WS/' "$pb/messages.pb"
  socket="truvo-win-$$"
  LC_ALL=C.UTF-8 tmux -u -L "$socket" new-session -d -x 100 -y 20 \
    "cd '$pb' && PROBOARD='C:\\PB' DOSDRIVE_C='$(winpath "$b/c")' '$wine' '$win/truvo.exe'; echo done; sleep 60"
  shown=""
  for _ in $(seq 100); do
    shown=$(LC_ALL=C.UTF-8 tmux -u -L "$socket" capture-pane -p)
    [[ $shown == *done* ]] && break
    sleep 0.1
  done
  tmux -L "$socket" kill-server
  if [[ $shown == *'Processing: C:\PB\MSGBASE\FIDOé☺WS'* ]]; then
    pass "console: bytes above 0x7F and control bytes shown as their CP437 glyphs"
  else
    fail "console: showed: $shown"
  fi
fi

if ((failures)); then
  echo "$failures Windows end-to-end check(s) failed" >&2
  exit 1
fi
echo "all Windows end-to-end checks passed"
