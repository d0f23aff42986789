#!/usr/bin/env bash
# Times the built truvo side by side with two reference programs for the same job, on
# boards of 32,767 areas and 1,000, 10,000, 100,000 and 1,000,000 tags, in turn, one run
# of each per round, and prints for each program the median and fastest wall time and the
# median processor time (user + system, which a busy disk does not stretch), and truvo's
# ratios.
#
# Usage: bench/side_by_side.sh REFERENCE_DIR [rounds, default 21] [tags... | patterns]
# REFERENCE_DIR holds floor_batched.cc, floor_fast.cc and gen_board.py (they are not part
# of truvo and are only built and run here, in a temporary directory).
# (after ./run-tests.sh, which builds build/truvo; TRUVO=path times another build,
# BEFORE=path an earlier one beside it, with truvo's ratio to it.)
#
# `patterns` times instead what a board's user could put in echotoss.log: on a board of
# 100 areas, PATTERN_MIB (default 256) MiB of one pattern (blanks, tabs, commas, Ctrl-Z,
# blank lines, a short unknown tag per line, one endless line, one endless quoted field),
# then a line end and the board's one tag, against floor_batched. WORK_IN=dir puts the
# boards there (a /dev/shm directory keeps the disk from setting the pace).
set -euo pipefail
cd "$(dirname "$0")/.."
ref=$(cd "${1:?reference directory}" && pwd)
rounds=${2:-21}
shift 2 || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000 1000000)
truvo=${TRUVO:-$PWD/build/truvo}
[ -x "$truvo" ] || {
  echo "build truvo first: ./run-tests.sh" >&2
  exit 1
}
before=()
if [ -n "${BEFORE:-}" ]; then before=("$(cd "$(dirname "$BEFORE")" && pwd)/$(basename "$BEFORE")"); fi
# The boards go beside the build, not under a busy /tmp: truvo looks its names up
# without regard to case, listing each directory on the way, and the listing of a
# directory that other programs keep changing can take far longer than the run.
work=$(mktemp -d "${WORK_IN:-$PWD/build}/side-by-side.XXXXXX")
trap 'rm -rf "$work"' EXIT
for program in floor_batched floor_fast; do
  g++ -O2 -std=c++20 -w -o "$work/$program" "$ref/$program.cc"
done
# The timer: each program run from the board's directory with PROBOARD set to it, after
# echotoss.log is restored and TRUVO.LOG emptied; a run that leaves echotoss.log failed.
cat >"$work/timer.cc" <<'EOF'
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static std::string Slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
static void Put(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}
static double Ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }
static double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int main(int argc, char** argv) {
  const std::string dir = argv[1];
  const int rounds = std::atoi(argv[2]);
  const int programs = argc - 3;
  const std::string toss = Slurp(dir + "/echotoss.orig");
  std::string home = "PROBOARD=" + dir;
  char* env[] = {home.data(), nullptr};
  if (chdir(dir.c_str()) != 0) return 1;
  std::vector<std::vector<double>> wall(programs), cpu(programs);
  std::vector<int> failed(programs);
  for (int r = 0; r < rounds; ++r) {
    for (int p = 0; p < programs; ++p) {
      Put("echotoss.log", toss);
      Put("TRUVO.LOG", "");
      char* args[] = {argv[3 + p], nullptr};
      timespec t0, t1;
      clock_gettime(CLOCK_MONOTONIC, &t0);
      pid_t pid;
      if (posix_spawn(&pid, argv[3 + p], nullptr, nullptr, args, env) != 0) return 2;
      int status;
      rusage usage;
      wait4(pid, &status, 0, &usage);
      clock_gettime(CLOCK_MONOTONIC, &t1);
      // An earlier build may fail where this one does not: said, and timed all the same.
      if (access("echotoss.log", F_OK) == 0) ++failed[p];
      unlink("TRUVO.TOS");
      wall[p].push_back((t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6);
      cpu[p].push_back(Ms(usage.ru_utime) + Ms(usage.ru_stime));
    }
  }
  for (int p = 0; p < programs; ++p) {
    std::printf("%s %.2f %.2f %.2f %d\n", argv[3 + p], Median(wall[p]),
                *std::min_element(wall[p].begin(), wall[p].end()), Median(cpu[p]), failed[p]);
  }
}
EOF
g++ -O2 -std=c++20 -o "$work/timer" "$work/timer.cc"
printf '%s\n' "wall: median (fastest); cpu: median user + system; ms, $rounds rounds"
# The medians of the programs timed, and truvo's (the first's) ratios to each of the others.
report() {
  awk -v what="$1" -v with_before="${#before[@]}" '
    { name[NR] = $1; sub(".*/", "", name[NR]); wall[NR] = $2; fast[NR] = $3; cpu[NR] = $4
      failed[NR] = $5 }
    END {
      if (with_before > 0) name[2] = "before"
      line = what ":"
      for (i = 1; i <= NR; ++i) {
        line = line sprintf(" %s %.1f (%.1f) cpu %.1f", name[i], wall[i], fast[i], cpu[i])
        if (failed[i] > 0) line = line sprintf(" [%d runs failed]", failed[i])
        if (i < NR) line = line " |"
      }
      print line
      line = " "
      for (i = 2; i <= NR; ++i) {
        line = line sprintf(" truvo / %s: wall %.2f, cpu %.2f;", name[i], wall[1] / wall[i],
                            cpu[1] / cpu[i])
      }
      print line
    }'
}
if [ "${sizes[0]}" = patterns ]; then
  board=$work/patterns
  python3 "$ref/gen_board.py" "$board" 100 1 1.0
  python3 - "$board" "${PATTERN_MIB:-256}" <<'EOF'
import os, sys
board, size = sys.argv[1], int(sys.argv[2]) << 20
tag = open(os.path.join(board, "echotoss.log"), "rb").read().split(b"\r\n")[0]
units = {"blanks": b" ", "tabs": b"\t", "commas": b",", "ctrl-z": b"\x1a",
         "blank-lines": b"\r\n", "unknown-tags": b"UNKNOWN.TAG\r\n", "endless-line": b"X"}
for name, unit in units.items():
    body = (unit * (size // len(unit) + 1))[:size]
    open(os.path.join(board, "pattern." + name), "wb").write(body + b"\r\n" + tag + b"\r\n")
body = b'"' + b"Q" * (size - 2) + b'"'
open(os.path.join(board, "pattern.endless-quoted"), "wb").write(body + b"\r\n" + tag + b"\r\n")
EOF
  for pattern in blanks tabs commas ctrl-z blank-lines unknown-tags endless-line endless-quoted; do
    mv "$board/pattern.$pattern" "$board/echotoss.orig"
    "$work/timer" "$board" "$rounds" "$truvo" "${before[@]}" "$work/floor_batched" |
      report "${PATTERN_MIB:-256} MiB of $pattern"
  done
  exit 0
fi
for tags in "${sizes[@]}"; do
  board=$work/board$tags
  python3 "$ref/gen_board.py" "$board" 32767 "$tags" 0.1
  mv "$board/echotoss.log" "$board/echotoss.orig"
  "$work/timer" "$board" "$rounds" "$truvo" "${before[@]}" "$work/floor_batched" \
    "$work/floor_fast" | report "$tags tags"
  rm -rf "$board"
done
