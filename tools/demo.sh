#!/usr/bin/env bash
# The library on a sample, as a new user first runs it: installs what is
# missing (apt-get), builds the library and its tools, makes a sample of two
# business days and runs every exported report on it, listing each call's
# code and the files it wrote. Fails when any call fails.
#   tools/demo.sh [--simulator] [OUT_DIR]    (default: a new folder under /tmp)
# With --simulator the two days are lived on the printer simulator instead:
# velqara-day makes the day script of the sample's options (with what only
# a live printer does), velqara-pos runs it on a new velqara-printer-sim,
# and the reports run on the printer's downloads (OUT_DIR/printer).
# OUT_DIR is checked before anything is built or made; one run at a time
# keeps it (a second run on it is refused while the first goes on).
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash tools/demo.sh [--simulator] [OUT_DIR]
       bash tools/demo.sh --help

Installs what is missing (apt-get), builds the library and its tools, makes
a sample of two business days in OUT_DIR/sample and runs every exported
report on it into OUT_DIR/reports, listing each call's code and the files
it wrote (OUT_DIR: a new folder under $TMPDIR or /tmp by default; made when
missing; a relative OUT_DIR is taken from the current folder).
  --simulator  the two days are lived on the printer simulator instead
               (OUT_DIR/printer), and the reports run on its downloads
  --help       this text
VELQARA_JOBS=N caps the build's jobs (a whole number from 1).
Exit status: 0 when every call answered 0; 1 a call failed; 2 wrong
arguments; 3 the sample cannot be made or used; 4 an output cannot be
written (OUT_DIR is a file, cannot be made or written, or another run
keeps it); 5 the tools cannot be built.
EOF
}

fail() {  # fail STATUS MESSAGE
  echo "demo.sh: $2" >&2
  exit "$1"
}

simulator=
case "${1:-}" in
  --help|-h) usage; exit 0 ;;
  --simulator) simulator=1; shift ;;
esac
case "${1:-}" in
  -*) fail 2 "unknown option ${1} (the options are --simulator and --help)" ;;
esac
[ $# -le 1 ] || fail 2 "one folder at most (${*} given)"
jobs=()
if [ -n "${VELQARA_JOBS+set}" ]; then
  case "$VELQARA_JOBS" in
    ''|*[!0-9]*|0*) fail 2 "VELQARA_JOBS '$VELQARA_JOBS': a whole number of jobs from 1" ;;
  esac
  jobs=(-j "$VELQARA_JOBS")
fi
out=${1:-}
if [ -n "$out" ]; then
  case "$out" in /*) ;; *) out=$PWD/$out ;; esac
  # A folder there, or one that can be made: the nearest folder above it
  # that exists takes new entries.
  if [ -e "$out" ] || [ -L "$out" ]; then
    [ -d "$out" ] || fail 4 "$1: not a folder (a file of that name is there)"
    [ -w "$out" ] && [ -x "$out" ] || fail 4 "$1: the folder cannot be written"
  else
    above=$(dirname "$out")
    while [ ! -e "$above" ] && [ ! -L "$above" ]; do above=$(dirname "$above"); done
    [ -d "$above" ] || fail 4 "$1 cannot be made: $above is not a folder (a file of that name is there)"
    [ -w "$above" ] && [ -x "$above" ] || fail 4 "$1 cannot be made: $above cannot be written"
  fi
fi
# OUT_DIR made now and kept by this run (the lock goes with this process);
# one this run made is removed again when it stays empty.
made=
if [ -n "$out" ]; then
  if [ ! -d "$out" ]; then
    mkdir -p "$out" 2> /dev/null || fail 4 "$1 cannot be made"
    made=1
  fi
  exec 9< "$out"
  flock -n 9 || fail 4 "$1 is kept by another demo.sh run"
fi
leave() {  # leave STATUS
  if [ "$1" != 0 ] && [ -n "$made" ]; then rmdir "$out" 2> /dev/null || true; fi
}
trap 'leave $?' EXIT
cd "$(dirname "$0")/.."

bash tools/install-deps.sh || fail 5 "what the build needs cannot be installed"
# A new build folder leaves the tests out, so the demo needs no GoogleTest;
# one that tools/test.sh made keeps them.
options=()
[ -f build/CMakeCache.txt ] || options+=(-DVELQARA_TESTS=OFF)
cmake -S . -B build -G Ninja "${options[@]}" >/dev/null || fail 5 "the build cannot be configured"
if [ -z "$simulator" ]; then
  targets=(velqara-sample velqara-demo)
else
  targets=(velqara-day velqara-printer-sim velqara-pos velqara-demo)
fi
cmake --build build "${jobs[@]}" --target "${targets[@]}" || fail 5 "the tools cannot be built"

if [ -z "$out" ]; then
  out=$(mktemp -d "${TMPDIR:-/tmp}/velqara-demo.XXXXXX") ||
    fail 4 "no folder can be made under ${TMPDIR:-/tmp}"
fi
if [ -z "$simulator" ]; then
  build/tools/sample/velqara-sample "$out/sample" --days 2 ||
    fail 3 "the sample cannot be made in $out/sample"
  status=0
  build/tools/demo/velqara-demo "$out/sample" "$out/reports" || status=$?
  exit "$status"
fi

# The printer lives in OUT_DIR/printer (a new one each run); it is stopped
# on every path.
printer=$out/printer
rm -rf "$printer"
sim=
stop() {
  if [ -n "$sim" ]; then
    printf '! quit\n' | build/tools/simulator/velqara-pos "$printer" - > /dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$sim" 2> /dev/null || break; sleep 0.1; done
    kill "$sim" 2> /dev/null || true
    wait "$sim" 2> /dev/null || true
    sim=
  fi
}
trap 'status=$?; stop; leave "$status"' EXIT
build/tools/simulator/velqara-printer-sim "$printer" --off --fast > "$out/simulator.log" 2>&1 9<&- &
sim=$!
for _ in $(seq 300); do [ -S "$printer/control" ] && break; sleep 0.1; done
[ -S "$printer/control" ] || { cat "$out/simulator.log"; fail 3 "the simulator did not start"; }
build/tools/simulator/velqara-day --days 2 --maker-key "$printer/keys/maker.pem" > "$out/day.txt" ||
  fail 3 "the day script cannot be made"
build/tools/simulator/velqara-pos --log "$out/pos.log" "$printer" "$out/day.txt" > "$out/pos.out" ||
  { tail -5 "$out/pos.out"; fail 3 "the printer's day failed (its log: $out/pos.log)"; }
tail -1 "$out/pos.out"
stop
status=0
build/tools/demo/velqara-demo "$printer" "$out/reports" || status=$?
exit "$status"
