#!/usr/bin/env bash
# Installs what building and testing truvo needs, when it is missing (Debian, as root);
# when nothing is, it only looks. With the argument "bench", also the benchmark library
# (optional: without it the benchmark is not built); with "fuzz", clang and its libFuzzer
# runtime, for scripts/fuzz.sh; with "windows", mingw-w64, Wine and zip, for
# scripts/windows-tests.sh; with "format", clang-format; with "package", what
# scripts/package.sh needs (dpkg-buildpackage and debhelper, lintian, mandoc, man,
# systemd-analyze, logrotate).
# CrashMail II (Debian crashmail), the scanner of the end-to-end tests, is installed when
# apt can have it; where it cannot, those tests say so and are skipped.
set -euo pipefail
need=()
optional=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ninja >/dev/null || need+=(ninja-build)
command -v tmux >/dev/null || need+=(tmux)
# setfacl: the tests of ACLs on a root run's places.
command -v setfacl >/dev/null || need+=(acl)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# Not for the package alone: a sysop building it needs no scanner that the README warns of.
if [ "${1:-}" != package ]; then
  command -v crashmail >/dev/null || optional+=(crashmail)
fi
if [ "${1:-}" = bench ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
fi
if [ "${1:-}" = fuzz ]; then
  command -v clang++ >/dev/null || need+=(clang)
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    need+=(libclang-rt-dev)
fi
if [ "${1:-}" = format ]; then
  command -v clang-format >/dev/null || need+=(clang-format)
fi
if [ "${1:-}" = windows ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine wine64)
  command -v zip >/dev/null || need+=(zip)
  command -v unzip >/dev/null || need+=(unzip)
fi
if [ "${1:-}" = package ]; then
  command -v dpkg-buildpackage >/dev/null || need+=(dpkg-dev)
  command -v dh >/dev/null || need+=(debhelper)
  command -v lintian >/dev/null || need+=(lintian)
  command -v systemd-analyze >/dev/null || need+=(systemd)
  command -v logrotate >/dev/null || need+=(logrotate)
  command -v mandoc >/dev/null || need+=(mandoc)
  command -v man >/dev/null || need+=(man-db)
fi
if ((${#need[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${need[*]} (install them with apt-get as root)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
if ((${#optional[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "not installed: ${optional[*]} (its tests are skipped)" >&2
  else
    has_candidate() {
      local policy
      policy=$(apt-cache policy "$1")
      [[ $policy == *Candidate:* && $policy != *"Candidate: (none)"* ]]
    }
    # The package lists are fetched only when there are none yet (a fresh machine), so that
    # a package these sources lack costs nothing on later runs.
    if ! ((${#need[@]})) && ! compgen -G '/var/lib/apt/lists/*Packages*' >/dev/null; then
      apt-get update -qq
    fi
    for package in "${optional[@]}"; do
      if has_candidate "$package"; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package"
      else
        echo "$package cannot be installed here (no candidate); its tests are skipped" >&2
      fi
    done
  fi
fi
