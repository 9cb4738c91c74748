#!/usr/bin/env bash
# Compares every report of two builds, byte for byte, on two journals: the
# demo's sample (two business days) and the benchmark's middle journal
# (16 days of 400 receipts of 8 items, about 10^5 commands). Each build's
# velqara-demo runs every exported report on both. Every export that takes
# a range (type-E in its four layouts and three kinds, the database and the
# text copy by date, COO and CRZ, SPED, Sintegra, CF-e, the date lookups)
# also runs, through tools/compare_ranges.cc built against the build's
# library, on journals of 1, 10 and 30 days of 20 receipts of 10 items, for
# ranges at the start, in the middle and at the end of each, ranges that
# begin before the journal and the whole journal (DIR/rangesN).
#
#   tools/compare-reports.sh write BUILD DIR
#       makes the two samples with BUILD's generator and writes BUILD's
#       reports on them into DIR (a new, private folder): DIR/demo and
#       DIR/bench, each with its sample, its reports and the demo's list of
#       calls;
#   tools/compare-reports.sh BEFORE_DIR [BUILD]
#       runs BUILD's (default build/) demo on the samples of BEFORE_DIR (made
#       by `write`, e.g. with an earlier commit's build: a sample carries a
#       key of its own, so both sides must read the same one) and compares
#       its reports with BEFORE_DIR's. Fails on any missing, extra or
#       different file.
#
# BUILD is a build folder holding tools/sample/velqara-sample and
# tools/demo/velqara-demo (cmake --build BUILD --target velqara-sample
# velqara-demo). The reports carry the moment they were made: both sides
# run with the clock fixed (a preloaded time() of a fixed moment, built
# here with cc) and with the same relative file names.
set -euo pipefail
export TZ=BRT3
unset VELQARA_LOG

root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 write BUILD DIR | $0 BEFORE_DIR [BUILD]" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"

# The fixed clock: 14/12/2026 12:00:00 UTC.
cat >"$work/fixed_time.c" <<'EOF'
#include <time.h>
time_t time(time_t* out) {
  if (out) *out = 1797249600;
  return 1797249600;
}
EOF
cc -shared -fPIC -o "$work/fixed_time.so" "$work/fixed_time.c"

# write_reports BUILD DIR [SAMPLES_DIR]: the samples are made in DIR unless
# SAMPLES_DIR holds them.
write_reports() {
  local build dir samples name
  build=$(cd "$1" && pwd)
  dir=$2
  samples=${3:-}
  for tool in tools/sample/velqara-sample tools/demo/velqara-demo; do
    if [ ! -x "$build/$tool" ]; then
      echo "compare-reports: $build/$tool is not built" >&2
      exit 2
    fi
  done
  mkdir -m 700 "$dir"
  c++ -std=c++17 -O1 -I "$root/include" -o "$work/compare_ranges" \
    "$root/tools/compare_ranges.cc" -L "$build" -lvelqara -Wl,-rpath,"$build"
  for days in 1 10 30; do
    name=ranges$days
    mkdir "$dir/$name"
    if [ -n "$samples" ]; then
      cp -r "$samples/$name/sample" "$dir/$name/sample"
    else
      "$build/tools/sample/velqara-sample" "$dir/$name/sample" --days "$days" \
        --receipts 20 --items 10 --seed 7 >/dev/null
    fi
    mkdir "$dir/$name/reports"
    (cd "$dir/$name" &&
      LD_PRELOAD="$work/fixed_time.so" \
        "$work/compare_ranges" sample reports "$days" 02/03/2026 22)
  done
  for name in demo bench; do
    mkdir "$dir/$name"
    if [ -n "$samples" ]; then
      cp -r "$samples/$name/sample" "$dir/$name/sample"
    elif [ "$name" = demo ]; then
      "$build/tools/sample/velqara-sample" "$dir/$name/sample" --days 2 >/dev/null
    else
      "$build/tools/sample/velqara-sample" "$dir/$name/sample" --days 16 \
        --receipts 400 --items 8 --seed 1 >/dev/null
    fi
    (cd "$dir/$name" &&
      LD_PRELOAD="$work/fixed_time.so" \
        "$build/tools/demo/velqara-demo" sample reports >calls.txt)
  done
}

[ $# -ge 1 ] || usage
if [ "$1" = write ]; then
  [ $# -eq 3 ] || usage
  write_reports "$2" "$3"
  exit
fi
[ $# -le 2 ] || usage

before=$1
build=${2:-$(dirname "$0")/../build}
if [ ! -d "$before/demo/reports" ] || [ ! -d "$before/bench/reports" ]; then
  echo "compare-reports: $before holds no reports (make them with: $0 write BUILD DIR)" >&2
  exit 2
fi
write_reports "$build" "$work/after" "$before"
if ! diff -r -q "$before" "$work/after" >"$work/differences"; then
  head -n 20 "$work/differences"
  echo "compare-reports: the reports differ ($(wc -l <"$work/differences") files)" >&2
  exit 1
fi
echo "compare-reports: every report is the same" \
  "($(find "$before" -path '*/reports/*' -type f | wc -l) files)"
