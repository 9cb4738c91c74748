#!/usr/bin/env bash
# Measures the processor time an idle simulated printer uses: starts the
# simulator on a fresh printer folder (or the one given), lets it settle,
# then reads its user and system time from /proc over a window and prints
# the share of one core. The simulator is stopped and a folder made here
# removed on every path.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash tools/idle-cpu.sh [--fast] [--no-sale] [--seconds N] [--settle N] [--dir DIR]
                            [--sim PATH]

Runs build/tools/simulator/velqara-printer-sim, sells one receipt through
velqara-pos (the business day is then open, as at a shop between sales),
and prints the share of one core the idle printer used over the window,
from utime+stime in /proc of the simulator and the firmware's process.
  --fast       run the simulator in its fast mode
  --seconds N  length of the window (default 60)
  --settle N   seconds to let the start-up finish first (default 5)
  --dir DIR    the printer folder (default: a fresh private folder, removed)
  --sim PATH   the simulator (default build/tools/simulator/velqara-printer-sim;
               velqara-pos is taken from the same folder)
  --no-sale    measure the printer as it starts, without the receipt
  --help       this text
EOF
}

fast=()
seconds=60
settle=5
dir=""
sim="build/tools/simulator/velqara-printer-sim"
sale=1
while [ $# -gt 0 ]; do
  case "$1" in
    --fast) fast=(--fast) ;;
    --no-sale) sale=0 ;;
    --seconds|--settle|--dir|--sim)
      [ $# -ge 2 ] || { echo "idle-cpu.sh: $1 needs a value" >&2; exit 2; }
      case "$1" in
        --seconds) seconds="$2" ;;
        --settle) settle="$2" ;;
        --dir) dir="$2" ;;
        --sim) sim="$2" ;;
      esac
      shift ;;
    --help|-h) usage; exit 0 ;;
    *) echo "idle-cpu.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
for n in "$seconds" "$settle"; do
  [[ "$n" =~ ^[0-9]+$ ]] || { echo "idle-cpu.sh: '$n' is not a whole number of seconds" >&2; exit 2; }
done
[ "$seconds" -gt 0 ] || { echo "idle-cpu.sh: --seconds must be above 0" >&2; exit 2; }
[ -x "$sim" ] || { echo "idle-cpu.sh: no simulator at $sim (build first)" >&2; exit 2; }

work=""
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
work="$(mktemp -d)"
[ -n "$dir" ] || dir="$work/printer"

"$sim" "${fast[@]}" "$dir" >/dev/null 2>&1 &
pid=$!

# utime + stime (fields 14 and 15) of the simulator and of its children:
# the firmware runs in a child process between power-on and power-off.
ticks() {
  local total=0 p stat
  for p in "$pid" $(pgrep -P "$pid" || true); do
    stat="$(cat "/proc/$p/stat" 2>/dev/null)" || continue
    stat="${stat##*) }"
    total=$((total + $(awk '{ print $12 + $13 }' <<<"$stat")))
  done
  echo "$total"
}

sleep "$settle"
if [ "$sale" = 1 ]; then
  pos="$(dirname "$sim")/velqara-pos"
  printf '%s\n' 'sync' '1 |||' '2 789|CAFE|T01|UN|2000|3|250|2|A|' \
    '4 1|10000|1||01|' '5 0|0|OBRIGADO|' >"$work/sale.txt"
  "$pos" --log "$work/sale.log" "$dir" "$work/sale.txt" >/dev/null ||
    { echo "idle-cpu.sh: the sale failed:" >&2; tail -5 "$work/sale.log" >&2; exit 1; }
  sleep "$settle"
fi
kill -0 "$pid" 2>/dev/null || { echo "idle-cpu.sh: the simulator ended during start-up" >&2; exit 1; }
hz="$(getconf CLK_TCK)"
start_ticks="$(ticks)"
start_ns="$(date +%s%N)"
sleep "$seconds"
end_ticks="$(ticks)"
end_ns="$(date +%s%N)"
awk -v t="$((end_ticks - start_ticks))" -v hz="$hz" -v ns="$((end_ns - start_ns))" \
    -v mode="${fast[*]:-normal}" \
    'BEGIN { s = ns / 1e9; printf "%s: %.2f s of processor time in %.1f s: %.2f %% of a core\n", mode, t / hz, s, 100 * t / hz / s }'
