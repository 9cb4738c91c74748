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
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash tools/demo.sh [--simulator] [OUT_DIR]
       bash tools/demo.sh --help

Installs what is missing (apt-get), builds the library and its tools, makes
a sample of two business days in OUT_DIR/sample and runs every exported
report on it into OUT_DIR/reports, listing each call's code and the files
it wrote (OUT_DIR: a new folder under $TMPDIR or /tmp by default).
  --simulator  the two days are lived on the printer simulator instead
               (OUT_DIR/printer), and the reports run on its downloads
  --help       this text
Exit status: 0 when every call answered 0; the demo's status otherwise
(1 a call failed, 3 the sample cannot be used, 4 an output cannot be
written); 2 wrong arguments.
EOF
}

simulator=
case "${1:-}" in
  --help|-h) usage; exit 0 ;;
  --simulator) simulator=1; shift ;;
esac
case "${1:-}" in
  -*) echo "demo.sh: unknown option ${1} (the options are --simulator and --help)" >&2
      exit 2 ;;
esac
[ $# -le 1 ] || { echo "demo.sh: one folder at most (${*} given)" >&2; exit 2; }
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
# A new build folder leaves the tests out, so the demo needs no GoogleTest;
# one that tools/test.sh made keeps them.
options=()
[ -f build/CMakeCache.txt ] || options+=(-DVELQARA_TESTS=OFF)
cmake -S . -B build -G Ninja "${options[@]}" >/dev/null
if [ -z "$simulator" ]; then
  cmake --build build --target velqara-sample velqara-demo
else
  cmake --build build --target velqara-day velqara-printer-sim velqara-pos velqara-demo
fi

out=${1:-$(mktemp -d "${TMPDIR:-/tmp}/velqara-demo.XXXXXX")}
mkdir -p "$out"
if [ -z "$simulator" ]; then
  build/tools/sample/velqara-sample "$out/sample" --days 2
  build/tools/demo/velqara-demo "$out/sample" "$out/reports"
  exit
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
trap stop EXIT
build/tools/simulator/velqara-printer-sim "$printer" --off --fast > "$out/simulator.log" 2>&1 &
sim=$!
for _ in $(seq 300); do [ -S "$printer/control" ] && break; sleep 0.1; done
[ -S "$printer/control" ] || { cat "$out/simulator.log"; echo "the simulator did not start"; exit 1; }
build/tools/simulator/velqara-day --days 2 --maker-key "$printer/keys/maker.pem" > "$out/day.txt"
build/tools/simulator/velqara-pos --log "$out/pos.log" "$printer" "$out/day.txt"
stop
build/tools/demo/velqara-demo "$printer" "$out/reports"
