#!/usr/bin/env bash
# The replay benchmark (see bench/README.md).
#   bash bench/run.sh [options]   builds velqara_bench (Release, -O2) in
#                                 build-bench/ and measures journals of about
#                                 10^4, 10^5 and 10^6 commands, kept between
#                                 runs in $TMPDIR/velqara-bench-<uid>/
#   bash bench/run.sh --smoke     the smallest journal once, with the build in
#                                 build/ and a throwaway cache (CI)
# Options go to velqara_bench: --reps N, --sizes A,B,C, --cache DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=BRT3
unset VELQARA_LOG

if [ "${1:-}" = "--smoke" ]; then
  build=build
  [ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] ||
    cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target velqara_bench -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
  cache=$(mktemp -d)
  trap 'rm -rf "$cache"' EXIT
  "$build/bench/velqara_bench" --smoke --cache "$cache"
  exit
fi

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" --target velqara_bench -j "${BENCH_JOBS:-4}" >/dev/null
"$build/bench/velqara_bench" "$@"
