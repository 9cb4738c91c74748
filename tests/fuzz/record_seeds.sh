#!/usr/bin/env bash
# Records the seed corpora of the live-road fuzz targets from real traffic:
# the printer simulator runs the firmware, record_traffic drives it through
# the host driver with the sample day (tools/simulator/sample_day.txt) and a
# part of its own (data captures, console lines, an intervention and an
# image upload), and writes the seeds into tests/fuzz/seeds/<target>/,
# replacing the recorded ones there. Run after a change of the protocol;
# commit the result.
#
#   tests/fuzz/record_seeds.sh [build-dir]     (default: build-fuzz, as
#                                               tools/fuzz.sh configures it)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
cmake --build "$build" --target velqara-printer-sim record_traffic
work=$(mktemp -d "${TMPDIR:-/tmp}/velqara-record.XXXXXX")
simpid=
stop() {
  if [ -n "$simpid" ]; then
    kill "$simpid" 2> /dev/null || true
    wait "$simpid" 2> /dev/null || true
  fi
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap stop EXIT
export TZ=BRT3 ASAN_OPTIONS=detect_leaks=0
"$build/tools/simulator/velqara-printer-sim" "$work/printer" --fast > "$work/sim.log" 2>&1 &
simpid=$!
for _ in $(seq 200); do [ -S "$work/printer/control" ] && break; sleep 0.05; done
[ -S "$work/printer/control" ] || { cat "$work/sim.log"; exit 1; }
mkdir -p "$work/seeds"
if ! "$build/tests/fuzz/record_traffic" "$work/printer" tools/simulator/sample_day.txt "$work/seeds"; then
  tail -40 "$work/seeds/record.log"
  exit 1
fi
for target in frame_scanner data_capture upload shell; do
  mkdir -p "tests/fuzz/seeds/$target"
  rm -f "tests/fuzz/seeds/$target"/recorded-*
  cp "$work/seeds/$target"/recorded-* "tests/fuzz/seeds/$target/"
done
du -sh tests/fuzz/seeds
