#!/usr/bin/env bash
# The programs the tests start go through the test emulator, as on a machine
# whose kernel cannot run the 32-bit build's programs itself. Each program
# is replaced by a guard that refuses to run ("Exec format error") unless
# the emulator started it; the emulator here is a stand-in that marks its
# own process and hands it to the program, which then runs under the real
# emulator of the build (none on a native build).
#   1. simulator_day with the guards and no emulator fails as such a
#      machine fails: the guard's refusal;
#   2. simulator_day with the guards and the emulator passes;
#   3. the simulator tests that start programs (the loop's harness, the
#      demo, the sample generator and the cross-report tests) pass with
#      the guards and the emulator, and fail without it.
# usage: emulated_programs_test.sh TEST_SIMULATOR SIM POS DEMO SAMPLE TEST_SAMPLE
# (VELQARA_TEST_EMULATOR: the build's own emulator, if any)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
test_simulator=$1
shift
read -r -a real <<< "${VELQARA_TEST_EMULATOR:-}"
work=$(mktemp -d "${TMPDIR:-/tmp}/velqara-emulated.XXXXXX")
trap 'rm -rf "$work"' EXIT
guards=$work/programs
mkdir "$guards"

quoted() { printf '%q ' "$@"; }

# A guard runs only as the process the stand-in emulator made: the mark is
# that process's id, so a mark inherited from an ancestor does not count.
for program in "$@"; do
  cat > "$guards/$(basename "$program")" <<GUARD
#!/usr/bin/env bash
if [ "\${VELQARA_EMULATED_BY:-}" != "\$\$" ]; then
  echo "\$0: cannot execute binary file: Exec format error" >&2
  exit 126
fi
unset VELQARA_EMULATED_BY
exec $(quoted "${real[@]}" "$program") "\$@"
GUARD
  chmod 700 "$guards/$(basename "$program")"
done
cat > "$work/emulator" <<'EMULATOR'
#!/usr/bin/env bash
export VELQARA_EMULATED_BY=$$
exec "$@"
EMULATOR
chmod 700 "$work/emulator"

fail() { echo "FAIL: $*"; exit 1; }
sim=$(basename "$1") pos=$(basename "$2") demo=$(basename "$3")
if VELQARA_TEST_EMULATOR= bash "$here/simulator_day_test.sh" \
     "$guards/$sim" "$guards/$pos" "$guards/$demo" > "$work/direct.log" 2>&1; then
  fail "simulator_day ran the guarded programs without the emulator"
fi
grep -q "Exec format error" "$work/direct.log" || { cat "$work/direct.log"; fail "no refusal"; }

VELQARA_TEST_EMULATOR=$work/emulator bash "$here/simulator_day_test.sh" \
  "$guards/$sim" "$guards/$pos" "$guards/$demo" > "$work/day.log" 2>&1 ||
  { tail -40 "$work/day.log"; fail "simulator_day through the emulator"; }

starters='LoopHarnessTest.*:ClosedLoopTest.*'
if VELQARA_TEST_PROGRAMS=$guards VELQARA_TEST_EMULATOR= \
     "${real[@]}" "$test_simulator" --gtest_filter='LoopHarnessTest.*' > "$work/loop-direct.log" 2>&1; then
  fail "the loop's harness ran the guarded simulator without the emulator"
fi
VELQARA_TEST_PROGRAMS=$guards VELQARA_TEST_EMULATOR=$work/emulator \
  "${real[@]}" "$test_simulator" --gtest_filter="$starters" > "$work/loop.log" 2>&1 ||
  { tail -60 "$work/loop.log"; fail "the simulator tests through the emulator"; }
echo "emulated programs: ok"
