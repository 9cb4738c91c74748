#!/usr/bin/env bash
# Records the seed corpora of the live-road fuzz targets from real traffic:
# the printer simulator runs the firmware, record_traffic drives it through
# the host driver with the sample day (tools/simulator/sample_day.txt) and a
# part of its own (data captures, console lines, an intervention and an
# image upload), and writes the seeds into tests/fuzz/seeds/<target>/,
# replacing the recorded ones there; the chip's keys that signed them are
# kept in tests/fuzz/seeds/keys. Run after a change of the protocol; commit
# the result.
#
#   tests/fuzz/record_seeds.sh [build-dir]     (default: build-asan, as
#                                               tools/fuzz.sh configures it)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-asan}
cmake --build "$build" --target velqara-printer-sim record_traffic
work=$(mktemp -d "${TMPDIR:-/tmp}/velqara-record.XXXXXX")
simpid=
stop() {
  if [ -n "$simpid" ]; then
    kill "$simpid" 2> /dev/null || true
    wait "$simpid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
export TZ=BRT3 ASAN_OPTIONS=detect_leaks=0
# The simulated chip signs with the recorded seeds' keys (the software
# chip's test keys, kept in tests/fuzz/seeds/keys), so that the signatures in
# the seeds open in the fuzz targets, which load the same keys; the first
# recording makes them.
keys=tests/fuzz/seeds/keys
mkdir -p "$work/printer/keys"
chmod 700 "$work/printer" "$work/printer/keys"
if [ -d "$keys" ]; then
  cp "$keys"/*.pem "$work/printer/keys/"
  chmod 600 "$work/printer/keys"/*.pem
fi
"$build/tools/simulator/velqara-printer-sim" "$work/printer" --fast > "$work/sim.log" 2>&1 &
simpid=$!
for _ in $(seq 200); do [ -S "$work/printer/control" ] && break; sleep 0.05; done
[ -S "$work/printer/control" ] || { cat "$work/sim.log"; exit 1; }
mkdir -p "$work/seeds"
if ! "$build/tests/fuzz/record_traffic" "$work/printer" tools/simulator/sample_day.txt "$work/seeds"; then
  tail -40 "$work/seeds/record.log"
  exit 1
fi
if [ ! -d "$keys" ]; then
  mkdir -p "$keys"
  cp "$work/printer/keys"/*.pem "$keys/"
fi
for target in frame_scanner data_capture upload shell; do
  mkdir -p "tests/fuzz/seeds/$target"
  rm -f "tests/fuzz/seeds/$target"/recorded-*
  cp "$work/seeds/$target"/recorded-* "tests/fuzz/seeds/$target/"
done
du -sh tests/fuzz/seeds
