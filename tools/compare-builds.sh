#!/usr/bin/env bash
# Runs one test or tool binary of the 64-bit build (build/) and of the 32-bit
# build (build-i386/, under qemu-i386) and compares the files each run wrote,
# byte for byte.
#
#   tools/compare-builds.sh BINARY [ARGS...]
#
# BINARY is a path inside the build folders (tests/test_fiscaldata). ARGS go
# to both runs; the word @OUT@ in them stands for the run's own output
# folder, which is also in VELQARA_COMPARE_DIR (where the tests' compared
# output goes). Both builds must be there (tools/test.sh, tools/test.sh
# --i386). Fails when a run fails, when the runs wrote no file, or when a
# file is missing on one side or differs.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: $0 BINARY [ARGS...]" >&2
  exit 2
fi
binary=$1
shift
for b in build build-i386; do
  if [ ! -x "$b/$binary" ]; then
    echo "compare-builds: $b/$binary is not built" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"

run() {  # run NAME RUNNER...: one build's run, its output in $work/NAME
  local name=$1
  shift
  local out="$work/$name"
  mkdir "$out"
  local args=()
  for a in "${extra[@]}"; do args+=("${a//@OUT@/$out}"); done
  if ! TZ=BRT3 VELQARA_COMPARE_DIR="$out" "$@" "${args[@]}" >"$work/$name.log" 2>&1; then
    echo "compare-builds: the $name run failed:" >&2
    tail -n 30 "$work/$name.log" >&2
    exit 1
  fi
}

extra=("$@")
run x86_64 "build/$binary"
run i386 qemu-i386 "build-i386/$binary"

count=$(find "$work/x86_64" -type f | wc -l)
if [ "$count" -eq 0 ]; then
  echo "compare-builds: $binary wrote no file to compare" >&2
  exit 1
fi
if ! diff -r -q "$work/x86_64" "$work/i386"; then
  echo "compare-builds: $binary writes different files on the two builds" >&2
  exit 1
fi
echo "compare-builds: $binary: $count files identical on x86_64 and i386"
