#!/usr/bin/env bash
# The sample generator and the demo as a user runs them:
#   - --help and --version answer on stdout with 0 and make nothing;
#   - a bad option or value is named on stderr (option, value, rule) with 2,
#     and nothing is made;
#   - two samples of one seed are byte-identical, another seed differs;
#   - a generation that fails (a file-size limit) or is stopped by a signal
#     leaves nothing;
#   - the demo on a sample passes; on a cut and on an empty download, on a
#     missing sample, a file given for a folder and on an output it cannot
#     write it stops with its message and its code, and makes no output
#     folder of its own;
#   - the demo interrupted while a call writes leaves none of its
#     temporaries;
#   - tools/demo.sh checks its arguments before it builds or makes
#     anything: a wrong option or VELQARA_JOBS exits 2, a file given for
#     OUT_DIR 4, each named on stderr.
#
#   tests/tools/user_tools_test.sh VELQARA_SAMPLE VELQARA_DEMO
set -euo pipefail

sample=$(realpath "${1:?usage: user_tools_test.sh VELQARA_SAMPLE VELQARA_DEMO}")
demo=$(realpath "${2:?usage: user_tools_test.sh VELQARA_SAMPLE VELQARA_DEMO}")
demo_script=$(cd "$(dirname "$0")/../.." && pwd)/tools/demo.sh
# A 32-bit build's programs run under the emulator its tests are given.
read -r -a emulator <<< "${VELQARA_TEST_EMULATOR:-}"
export TZ=${TZ:-BRT3}
unset VELQARA_LOG

work=$(mktemp -d "${TMPDIR:-/tmp}/velqara-user-tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=$((failed + 1))
}
pass() { passed=$((passed + 1)); }

# run NAME CMD...: runs in a new empty folder $work/NAME, keeping the
# status in $status and the outputs in NAME.out and NAME.err.
run() {
  local name=$1
  shift
  mkdir "$work/$name"
  set +e
  (cd "$work/$name" && "$@") >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  set -e
}
# nothing_made NAME: the run's folder is still empty.
nothing_made() {
  if [ -n "$(ls -A "$work/$1")" ]; then
    fail "$1 made: $(ls -A "$work/$1" | tr '\n' ' ')"
    return 1
  fi
}
# expect NAME STATUS TEXT...: the status, and each text on stderr.
expect() {
  local name=$1 want=$2 text
  shift 2
  if [ "$status" != "$want" ]; then
    fail "$name: status $status, not $want: $(head -c 400 "$work/$name.err")"
    return
  fi
  for text in "$@"; do
    if ! grep -qF -- "$text" "$work/$name.err"; then
      fail "$name: stderr does not say '$text': $(head -c 400 "$work/$name.err")"
      return
    fi
  done
  pass
}

# --help and --version: stdout, status 0, nothing made, nothing on stderr.
for tool in "$sample" "$demo"; do
  base=$(basename "$tool")
  for option in --help --version; do
    name="$base$option"
    run "$name" "${emulator[@]}" "$tool" "$option" out
    if [ "$status" = 0 ] && [ -s "$name.out" ] && [ ! -s "$name.err" ] && nothing_made "$name"; then
      pass
    else
      fail "$name: status $status, stdout $(wc -c <"$name.out") bytes, stderr: $(cat "$name.err")"
    fi
  done
  grep -q "usage: $base" "$base--help.out" || fail "$base --help prints no usage"
  grep -q "$base (velqara) [0-9]" "$base--version.out" || fail "$base --version prints no version"
done

# Bad options and values: each named with its value and rule, status 2,
# nothing made.
bad=0
while IFS='|' read -r args text; do
  bad=$((bad + 1))
  # shellcheck disable=SC2086
  run "bad$bad" "${emulator[@]}" "$sample" out $args
  expect "bad$bad" 2 "$text"
  nothing_made "bad$bad" || true
done <<'EOF'
--days abc|--days abc: the number of business days is a whole number from 1 to 999999999
--days 0|--days 0: the number of business days is a whole number from 1 to 999999999
--bogus 1|unknown option --bogus
--items 500|--items 500: the number of items a receipt holds is a whole number from 1 to 200
--seed|--seed needs a value
--receipts -3|--receipts -3: the number of receipts a day is a whole number from 1 to 999999999
EOF
run demo-bad "${emulator[@]}" "$demo" --bogus s o
expect demo-bad 2 "unknown option --bogus"
nothing_made demo-bad || true
run demo-one "${emulator[@]}" "$demo" s
expect demo-one 2 "two folders are needed"

# Two samples of one seed are the same bytes; another seed is not.
options=(--days 1 --receipts 6 --items 3)
"${emulator[@]}" "$sample" one "${options[@]}" --seed 4 >/dev/null
"${emulator[@]}" "$sample" two "${options[@]}" --seed 4 >/dev/null
mkdir other
"${emulator[@]}" "$sample" other "${options[@]}" --seed 5 >/dev/null
for file in sample.mf sample.mfd sample.tdm sample_key.txt; do
  if cmp -s "one/$file" "two/$file"; then pass; else fail "two samples of seed 4 differ in $file"; fi
  if cmp -s "one/$file" "other/$file"; then fail "seeds 4 and 5 give the same $file"; else pass; fi
done
[ "$(ls -A one | wc -l)" = 4 ] || fail "the sample folder holds more than its four files: $(ls -A one)"

# A generation that fails part way (writes past 64 KiB fail) leaves
# nothing: no new folder, nothing in an existing one.
mkdir limited-existing
set +e
(trap '' XFSZ; ulimit -f 64; "${emulator[@]}" "$sample" limited-new --days 1 --receipts 300 --items 8) 2>&1 | cat >limited.err
new_status=${PIPESTATUS[0]}
(trap '' XFSZ; ulimit -f 64; "${emulator[@]}" "$sample" limited-existing --days 1 --receipts 300 --items 8) 2>&1 | cat >>limited.err
existing_status=${PIPESTATUS[0]}
set -e
if [ "$new_status" = 1 ] && [ "$existing_status" = 1 ] && [ ! -e limited-new ] &&
   [ -z "$(ls -A limited-existing)" ] && ! grep -q '^\.limited' <<<"$(ls -A)"; then
  pass
else
  fail "a failed generation left something (status $new_status/$existing_status): $(ls -A . limited-existing | tr '\n' ' ') $(cat limited.err)"
fi

# A generation stopped by a signal leaves nothing either: the program ends
# by that signal once its temporary folder is there (new and existing DIR).
mkdir killed-existing
for target in killed-new killed-existing; do
  "${emulator[@]}" "$sample" "$target" --days 50 --receipts 2000 --items 8 >/dev/null 2>>killed.err &
  pid=$!
  # Up to two minutes: under an emulator, on a loaded machine, it starts
  # slowly.
  made=
  for _ in $(seq 2400); do
    listed=$(ls -A . "$target" 2>/dev/null || true)
    if grep -q "^\.\(killed-new\.\|velqara-sample\.\)" <<<"$listed"; then made=1; break; fi
    sleep 0.05
  done
  kill -TERM "$pid"
  set +e
  wait "$pid"
  killed_status=$?
  set -e
  if [ -n "$made" ] && [ "$killed_status" = 143 ] && ! grep -q '^\.killed' <<<"$(ls -A .)" && [ ! -e killed-new ] &&
     [ -z "$(ls -A killed-existing)" ]; then
    pass
  else
    fail "$target: a generation stopped by SIGTERM (status $killed_status, its temporary folder ${made:+seen}${made:-never seen}) left: $(ls -A . killed-existing | tr '\n' ' ')"
  fi
done

# The demo on the sample: every call answers 0.
run demo-ok "${emulator[@]}" "$demo" ../one reports
if [ "$status" = 0 ] && grep -q "calls, 0 failed" demo-ok.out && [ -s demo-ok/reports/copy_total.txt ]; then
  pass
else
  fail "the demo on a sample: status $status: $(tail -n 5 demo-ok.out) $(cat demo-ok.err)"
fi

# Broken downloads: the TDM cut short, and empty.
cp -r one cut
head -c 4000 one/sample.tdm >cut/sample.tdm
cp -r one empty
: >empty/sample.tdm
run demo-cut "${emulator[@]}" "$demo" ../cut reports
expect demo-cut 3 "sample.tdm: no business day found"
[ ! -e demo-cut/reports ] || fail "the demo on a cut download left its output folder"
run demo-empty "${emulator[@]}" "$demo" ../empty reports
expect demo-empty 3 "sample.tdm: empty"
nothing_made demo-empty || true
# A missing sample: nothing made.
run demo-missing "${emulator[@]}" "$demo" ../no-such-sample reports
expect demo-missing 3 "no-such-sample: no such folder"
nothing_made demo-missing || true
# A file where a folder is expected is named as such.
run demo-file-sample "${emulator[@]}" "$demo" ../one/sample.mf reports
expect demo-file-sample 3 "../one/sample.mf: not a folder"
nothing_made demo-file-sample || true
run demo-file-output "${emulator[@]}" "$demo" ../one ../one/sample_key.txt
expect demo-file-output 4 "../one/sample_key.txt: not a folder (a file of that name is there)"
# An output it cannot make (its parent is a file), and one it cannot
# write (every write fails past 8 KiB: the first report that is larger
# stops the demo).
run demo-unmakeable "${emulator[@]}" "$demo" ../one ../one/sample.mf/reports
expect demo-unmakeable 4 "cannot make ../one/sample.mf/reports"
mkdir demo-unwritable
set +e
(cd demo-unwritable && trap '' XFSZ && ulimit -f 8 && "${emulator[@]}" "$demo" ../one reports) 2>&1 >/dev/null |
  cat >demo-unwritable.err
status=${PIPESTATUS[0]}
set -e
expect demo-unwritable 4 "answered 4 (output file cannot be created)" "stopped after"

# The demo interrupted while a call writes (one of the library's temporaries
# of the demo is there): it ends by the signal and leaves none of them,
# beside the reports or under $TMPDIR, and the reports it made stay. (A
# signal that comes only as the demo ends is tried again.)
"${emulator[@]}" "$sample" big --days 2 --receipts 120 --items 8 >/dev/null
for sig in INT TERM; do
  want=$((128 + $(kill -l "$sig")))
  result="never caught writing"
  for attempt in 1 2 3 4 5; do
    out=$work/interrupted-$sig-$attempt
    tmp=$out-tmp
    mkdir "$tmp"
    TMPDIR=$tmp "${emulator[@]}" "$demo" big "$out" >/dev/null 2>&1 &
    pid=$!
    caught=
    for _ in $(seq 3000); do
      if ls -A "$out" "$out/cfe_coo" "$out/cfe_day" "$tmp" 2>/dev/null | grep -q "^\.velqara-$pid-"; then
        caught=1
        break
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.01
    done
    kill -"$sig" "$pid" 2>/dev/null || true
    set +e
    wait "$pid"
    interrupted_status=$?
    set -e
    left=$(ls -A "$out" "$out/cfe_coo" "$out/cfe_day" "$tmp" 2>/dev/null | grep "^\.velqara-" || true)
    if [ -n "$left" ]; then
      result="status $interrupted_status, left: $left"
      break
    fi
    if [ -n "$caught" ] && [ "$interrupted_status" = "$want" ]; then
      [ -n "$(ls -A "$out")" ] && result=ok || result="the reports made were removed"
      break
    fi
  done
  if [ "$result" = ok ]; then
    pass
  else
    fail "the demo interrupted by SIG$sig: $result"
  fi
done

# tools/demo.sh: its arguments, checked before the build (which these
# cases never reach: each ends at once).
touch a-file
run demo-sh-help bash "$demo_script" --help
if [ "$status" = 0 ] && grep -q "^Exit status: 0 when every call answered 0; 1 a call failed; 2 wrong" demo-sh-help.out; then
  pass
else
  fail "demo.sh --help: status $status"
fi
run demo-sh-option bash "$demo_script" --bogus
expect demo-sh-option 2 "demo.sh: unknown option --bogus"
run demo-sh-two bash "$demo_script" one two
expect demo-sh-two 2 "demo.sh: one folder at most"
run demo-sh-jobs env VELQARA_JOBS=many bash "$demo_script"
expect demo-sh-jobs 2 "demo.sh: VELQARA_JOBS 'many': a whole number of jobs from 1"
run demo-sh-file bash "$demo_script" ../a-file
expect demo-sh-file 4 "demo.sh: ../a-file: not a folder (a file of that name is there)"
run demo-sh-under-file bash "$demo_script" ../a-file/out
expect demo-sh-under-file 4 "demo.sh: ../a-file/out cannot be made: " "/a-file is not a folder"

total=$((passed + failed))
echo "user tools: $total checks"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
