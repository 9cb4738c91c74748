#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) in the sanitizer build
# (build-asan/, tools/sanitizer-build.sh: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every one of them for the given
# number of seconds (20 by default) on its corpus.
#
#   tools/fuzz.sh [seconds] [target...]    e.g. tools/fuzz.sh 600 tdm pipeline
#
# The corpus of each target starts from the seeds that fuzz_seeds writes
# from the test fixture builders (build-asan/seeds/<target>) and those
# recorded from the printer simulator's traffic (tests/fuzz/seeds/<target>,
# made by tests/fuzz/record_seeds.sh), and grows in
# build-asan/corpus/<target>, kept between runs. Targets run side by side,
# FUZZ_JOBS at a time (default: the number of processors, at most 4), at
# low priority. A crash, leak, sanitizer report or hang leaves its input in
# build-asan/findings/ and makes the script fail. Each target's executions
# per second are printed at the end. The build compiles every source it
# makes with clang's thread-safety analysis as an error, as
# tools/thread-safety.sh does; after tools/test.sh --sanitize it has
# nothing left to make. VELQARA_JOBS=N caps the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds] [target...]" >&2; exit 2 ;;
esac

# shellcheck source=tools/sanitizer-build.sh
. tools/sanitizer-build.sh
build=$sanitizer_build
nproc=$(nproc 2>/dev/null || echo 2)
jobs=${FUZZ_JOBS:-$(( nproc < 4 ? nproc : 4 ))}
configure_sanitizer_build
cmake --build "$build" -j "${VELQARA_JOBS:-$nproc}" --target fuzz_targets

export TZ=BRT3
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
rm -rf "$build/seeds"
"$build/tests/fuzz/fuzz_seeds" "$build/seeds"
mkdir -p "$build/corpus" "$build/findings" "$build/logs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$build"/tests/fuzz/fuzz_*; do
    name=${binary##*/fuzz_}
    [ "$name" = seeds ] || targets+=("$name")
  done
fi

run() {
  local name=$1
  mkdir -p "$build/corpus/$name"
  # The written seeds and the recorded ones (tests/fuzz/seeds/<target>);
  # new inputs go to the first folder, the corpus.
  local seeds=()
  for dir in "$build/seeds/$name" "tests/fuzz/seeds/$name"; do
    [ ! -d "$dir" ] || seeds+=("$dir")
  done
  if nice -n 19 "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$name-" \
      "$build/corpus/$name" "${seeds[@]}" \
      >"$build/logs/$name.log" 2>&1; then
    echo "ok       $name"
  else
    echo "FAILED   $name (see $build/logs/$name.log)"
    touch "$build/logs/$name.failed"
  fi
}

for name in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/fuzz_$name" ]; then
    echo "no such target: $name" >&2
    exit 2
  fi
  rm -f "$build/logs/$name.failed"
done
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$name" &
done
wait

failed=0
printf '%-18s %12s %10s\n' target executions exec/s
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf '%-18s %12s %10s\n' "$name" "${runs:--}" "${rate:--}"
  [ ! -e "$build/logs/$name.failed" ] || failed=1
done
if [ $failed -ne 0 ]; then
  echo "fuzz: a target found a fault; its input is in $build/findings/" >&2
  for name in "${targets[@]}"; do
    grep -m1 -E "ERROR: |runtime error|==ERROR|deadly signal|timeout" \
      "$build/logs/$name.log" | sed "s/^/$name: /" || true
  done
  exit 1
fi
