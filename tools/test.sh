#!/usr/bin/env bash
# Installs what is missing, builds the library and its tests, runs every test.
#   tools/test.sh             normal build in build/
#   tools/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer (clang) in
#                             build-asan/, which also holds the fuzz targets and
#                             clang's thread-safety analysis (tools/sanitizer-build.sh)
#   tools/test.sh --i386      32-bit x86 build in build-i386/, tests run under qemu-i386
#   tools/test.sh --tsan      ThreadSanitizer build in build-tsan/ of the suites
#                             that run firmware threads; prints each suite's
#                             count of reports and fails on any (printing them)
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash tools/test.sh [--sanitize | --i386 | --tsan] [--build-only]
       bash tools/test.sh --help

Installs what is missing (apt-get), builds the library, its tools and its
tests, and runs every test (ctest).
  (none)        the normal build (RelWithDebInfo) in build/
  --sanitize    AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
                (clang, -O1 with assertions; every target, the fuzz targets
                among them, under clang's thread-safety analysis as an error)
  --i386        the 32-bit x86 build in build-i386/, the tests under qemu-i386
  --tsan        ThreadSanitizer (Debug) in build-tsan/: only the suites that
                run firmware threads, each one's count of reports printed;
                fails on any report
  --build-only  installs and builds as above, and runs no test
  --help        this text
VELQARA_JOBS=N caps the build's jobs and the tests run at once.
Exit status: 0 when every test passed (with --build-only: when the build
did); ctest's or the build's status otherwise; 2 wrong arguments.
EOF
}
config=
build_only=
for arg in "$@"; do
  case "$arg" in
    --sanitize|--i386|--tsan)
      [ -z "$config" ] || { echo "test.sh: one build at most ($config and $arg given)" >&2; exit 2; }
      config=$arg ;;
    --build-only) build_only=1 ;;
    --help|-h) usage; exit 0 ;;
    *) echo "test.sh: unknown option $arg (the options are --sanitize, --i386, --tsan, --build-only and --help)" >&2
       exit 2 ;;
  esac
done
# From here on $1 is the build asked for, if any.
set -- ${config:+"$config"}
cd "$(dirname "$0")/.."

# The barcode reader library reads the printed barcodes back in the tests;
# FreeType and the font: the check that the glyph-set generator reproduces
# the committed tables (tools/fonts/); xmllint reads the XML the reports and
# the fiscal-memory dump write; python3 reads the compile commands in the
# check of the test files alone (tools/test-files-alone.sh), which the
# suite tests.
bash tools/install-deps.sh libgtest-dev libgmock-dev libzxing-dev \
     libfreetype-dev fonts-dejavu-core libxml2-utils python3

build=build
flags=(-DVELQARA_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  # shellcheck source=tools/sanitizer-build.sh
  . tools/sanitizer-build.sh
  build=$sanitizer_build
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [ "${1:-}" = "--tsan" ]; then
  build=build-tsan
  # Optimised a little (the threads run at a useful pace) and with the
  # debug build's assertions.
  flags+=(-DVELQARA_TSAN=ON -DCMAKE_BUILD_TYPE=Debug
          -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1")
elif [ "${1:-}" = "--i386" ]; then
  bash tools/install-deps-i386.sh
  build=build-i386
  # Optimised as the main build, without debug information (quicker).
  flags+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i386-linux.cmake"
          -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
          -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
fi

# The suites' second builds (sanitizers, 32-bit, ThreadSanitizer) compile
# GoogleTest's header once for every test file, and each suite's test files
# as one source; the normal build at a developer's compiles each test file
# on its own includes, so a missing include fails there (and in CI, which
# checks it with tools/test-files-alone.sh).
[ -z "${1:-}" ] || flags+=(-DVELQARA_TEST_PCH=ON -DVELQARA_TEST_UNITY=ON)

# CI builds without full debug information, and each suite's test files as
# one source: the same code, compiled in much less time (the sanitizer
# build keeps line tables for its reports).
if [ -n "${CI:-}" ] && [ -z "${1:-}" ]; then
  flags+=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
          -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
          -DVELQARA_TEST_UNITY=ON)
fi

jobs=${VELQARA_JOBS:-$(nproc 2>/dev/null || echo 2)}  # VELQARA_JOBS=N: at most N at a time
if [ "${1:-}" = "--sanitize" ]; then
  configure_sanitizer_build
else
  cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
fi
if [ "${1:-}" = "--tsan" ]; then
  suites=(test_firmware_threads test_firmware test_live_services test_logger_threads test_modes test_mode_manager test_commands test_simulator)
  cmake --build "$build" -j "$jobs" --target "${suites[@]}" velqara-printer-sim velqara-pos velqara-demo
  [ -z "$build_only" ] || exit 0
  # The simulator suite starts the sanitized simulator, driver and demo as
  # programs of their own; each process writes its reports to a file of
  # its own (log_path), so the children's reports are counted too. Its
  # in-process power cycles fork a threaded process, which the sanitizer
  # cannot follow. Its power-cut sweep runs whole in the normal build
  # only; here a short window of it (test_simulator again, as "sweep"): a
  # few kills at seeded moments of the day, and the management report and
  # the journal and TDM downloads cut.
  suites+=(sweep)
  declare -A program=([sweep]=test_simulator)
  # The sweeps of cuts, here as in the 32-bit run, are the native run's.
  simulator_filter='-PowerCutSweepTest.*:PrinterSimulatorTest.*:MorningAfterTest.APowerCutAnywhere*:JournalFilesAfterCutsTest.*'
  declare -A filter=([sweep]='PowerCutSweepTest.Kills*:PowerCutSweepTest.AManagement*:PowerCutSweepTest.AJournal*:PowerCutSweepTest.ATdm*')
  declare -A settings=([sweep]='VELQARA_KILLS=2 VELQARA_KILLS_Z=1 VELQARA_KILLS_RECEIPTS=2 VELQARA_SWEEP_SEED=22 VELQARA_SWEEP_SLOW_BUILD=1')
  # The simulated printer's firmware process ends as a power cut ends it,
  # never through StopFirmware, so its joinable threads (the start-up and
  # the print engine) are never joined: not a leak of a running printer.
  # StopFirmware's own test counts every thread back.
  declare -A extra=([sweep]='report_thread_leaks=0')
  # The simulator suite, the longest, runs as three shards side by side
  # (GoogleTest's sharding: each of its tests in exactly one).
  sharded=()
  for index in 0 1 2; do
    shard=test_simulator.$((index + 1))of3
    sharded+=("$shard")
    program[$shard]=test_simulator
    filter[$shard]=$simulator_filter
    settings[$shard]="GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=$index"
    extra[$shard]='report_thread_leaks=0'
  done
  rest=()
  for suite in "${suites[@]}"; do [ "$suite" = test_simulator ] || rest+=("$suite"); done
  suites=("${sharded[@]}" "${rest[@]}")
  # Every report is counted (not only the first); the exit code is ours.
  # Suppressions only with the proof of their safety (tools/tsan.supp).
  options="die_after_fork=0 halt_on_error=0 exitcode=0 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp"
  # The suites run side by side, $jobs at a time, the longest first; each
  # one's failure and count of reports are told once all have ended.
  run_suite() {
    local suite=$1 log="$build/$1.tsan.log" reports="$build/$1.tsan"
    rm -rf "$reports" && mkdir -p "$reports"
    # shellcheck disable=SC2086 # settings: words of NAME=value
    env ${settings[$suite]:-} TSAN_OPTIONS="$options ${extra[$suite]:-} log_path=$PWD/$reports/r" TZ=BRT3 \
      "$build/tests/${program[$suite]:-$suite}" --gtest_filter="${filter[$suite]:-*}" >"$log" 2>&1 ||
      touch "$reports/failed"
    # A suite ran whole only when GoogleTest printed its summary: a process
    # the sanitizer ended on a signal (exitcode=0 above covers that exit
    # too) never did, whatever its status.
    if ! grep -q '^\[  PASSED  \]' "$log" || grep -q '^\[  FAILED  \]' "$log"; then
      touch "$reports/failed"
    fi
  }
  order=("${sharded[@]}" sweep)
  for suite in "${suites[@]}"; do
    case " ${order[*]} " in *" $suite "*) ;; *) order+=("$suite") ;; esac
  done
  for suite in "${order[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_suite "$suite" &
  done
  wait
  total=0 failed=0
  for suite in "${order[@]}"; do
    reports="$build/$suite.tsan"
    if [ -e "$reports/failed" ]; then
      echo "tsan: $suite failed:"; tail -20 "$build/$suite.tsan.log"; failed=1
    fi
    count=$(cat "$reports"/r.* 2>/dev/null | grep -c "^WARNING: ThreadSanitizer" || true)
    echo "tsan: $suite $count reports (see $reports/)"
    total=$((total + count))
  done
  # The reports themselves, last, so that a run whose build directory is
  # gone (CI's) still shows what was found: each report's first lines (its
  # frames name the program: the test, the simulator or the driver).
  for suite in "${order[@]}"; do
    for file in "$build/$suite.tsan"/r.*; do
      [ -e "$file" ] && grep -q "^WARNING: ThreadSanitizer" "$file" || continue
      echo "tsan: $file:"
      head -60 "$file" | sed 's/^/  /'
    done
  done
  [ "$failed" -eq 0 ] || exit 1
  [ "$total" -eq 0 ] || { echo "tsan: $total reports" >&2; exit 1; }
  exit 0
fi
cmake --build "$build" -j "$jobs"
[ -z "$build_only" ] || exit 0
ctest --test-dir "$build" --output-on-failure -j "$jobs"
