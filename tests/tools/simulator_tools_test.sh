#!/usr/bin/env bash
# The simulator's programs as a user meets them off the happy path:
#   1. velqara-printer-sim, velqara-pos, velqara-day: --help and --version
#      print on standard output, exit 0 and make nothing; an unknown option
#      or a bad value is named on standard error with exit 2, nothing made.
#   2. A second velqara-printer-sim on a folder in use is refused and the
#      first still answers; half a frame and a hang-up on the port leave the
#      firmware running.
#   3. velqara-pos checks the whole script first: a typo after a day's lines is
#      reported before anything is sent (no COO moves); a missing port names
#      the program and hints at the simulator; a silent printer ends the
#      driver within its --wait; every refusal is printed with its texts;
#      a status poll after each download and reading given as data is
#      answered with that stream's last package, and one that a printer
#      answers only WAK ends within --wait with its reason; "! help" lists
#      the control requests, the power cut named as such.
#   4. SIGTERM and SIGINT power off and leave no socket, link or firmware
#      process; a socket and link left by a killed supervisor are replaced.
#   5. A short sample day: without --log, one line per request line and the
#      summary on standard output, the log UTF-8 with the frames' bytes as
#      escapes; the paper roll has no zero byte and no line over 48 columns,
#      its cuts are the documented cut line, and the readings given as data
#      are saved beside the downloads, the X reading heading its text with
#      the header line the paper shows.
#   6. Forty days across a month change as velqara-day writes them: the
#      printer prints the reading of March by itself on 1 April and takes
#      every command after it (those that name a document by its COO count
#      the reading's).
# usage: simulator_tools_test.sh SIM POS DAY VERSION
# VELQARA_TEST_EMULATOR, when set, runs the programs (a 32-bit build's).
set -euo pipefail
sample_day=$(cd "$(dirname "$0")/../../tools/simulator" && pwd)/sample_day.txt
read -ra emulator <<< "${VELQARA_TEST_EMULATOR:-}"
sim_program=$1 pos_program=$2 day_program=$3 version=$4
sim=("${emulator[@]}" "$sim_program")
pos=("${emulator[@]}" "$pos_program")
day=("${emulator[@]}" "$day_program")
work=$(mktemp -d "${TMPDIR:-/tmp}/velqara-simtools.XXXXXX")
dir=$work/printer
pids=()

cleanup() {
  for p in "${pids[@]}"; do
    kill -TERM "$p" 2> /dev/null || true
  done
  for p in "${pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$p" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$p" 2> /dev/null || true
    wait "$p" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

fail() { echo "FAIL: $*"; exit 1; }
expect() {  # expect FILE TEXT: TEXT is a line, or part of one, of FILE
  grep -aqF -- "$2" "$1" || { echo "--- $1"; cat -v "$1" | tail -20; fail "missing: $2"; }
}
start() {  # start DIR LOG [OPTIONS...]: a simulator in the background; its pid in $simpid
  local d=$1 log=$2
  shift 2
  "${sim[@]}" "$@" "$d" > "$log" 2>&1 &
  simpid=$!
  pids+=("$simpid")
  # Its first line is printed once it listens (a stale socket is there
  # before). Up to two minutes: under an emulator, on a loaded machine, it
  # starts slowly.
  for _ in $(seq 2400); do
    grep -q "^non-volatile memory" "$log" && [ -S "$d/control" ] && return 0
    sleep 0.05
  done
  cat "$log"; fail "the simulator did not start"
}
ended_within() {  # ended_within PID SECONDS: the process ended in time
  for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2> /dev/null || return 0; sleep 0.1; done
  return 1
}
answers() {  # answers DIR: SYN and a status poll answered
  printf 'sync\nstatus\n' | "${pos[@]}" --verbose --wait 60 "$1" - > "$work/answers.log" 2>&1 ||
    { cat -v "$work/answers.log" | tail -20; fail "the printer of $1 does not answer"; }
  expect "$work/answers.log" "<- SYN "
  expect "$work/answers.log" "1: sync -> SYN "
  expect "$work/answers.log" "2: status -> seq="
}

# --- 1. help, version, bad options: nothing made --------------------------
mkdir "$work/cwd"
cd "$work/cwd"
for program in "$sim_program" "$pos_program" "$day_program"; do
  name=$(basename "$program")
  "${emulator[@]}" "$program" --help > "$work/out" 2> "$work/err" || fail "$name --help exits $?"
  grep -q "^Usage: $name" "$work/out" || fail "$name --help prints no usage on stdout"
  [ ! -s "$work/err" ] || fail "$name --help writes on stderr"
  "${emulator[@]}" "$program" --version > "$work/out" 2> "$work/err" || fail "$name --version exits $?"
  [ "$(cat "$work/out")" = "$name (velqara) $version" ] || fail "$name --version: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$name --version writes on stderr"
done
bad() {  # bad TEXT PROGRAM ARGS...: exit 2, TEXT on stderr, nothing on stdout
  local text=$1
  shift
  local status=0
  "$@" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" = 2 ] || fail "$* exits $status"
  grep -qF -- "$text" "$work/err" || { cat "$work/err"; fail "$*: no \"$text\" on stderr"; }
  [ ! -s "$work/out" ] || fail "$* writes on stdout"
}
bad "unknown option '--bogus'" "${sim[@]}" --bogus printer
bad "no DIR given" "${sim[@]}" --fast
bad "unknown option '--bogus'" "${pos[@]}" --bogus printer day.txt
bad "--wait 'abc': a whole number of seconds from 1 to 3600" "${pos[@]}" --wait abc printer day.txt
bad "--wait '0': a whole number of seconds from 1 to 3600" "${pos[@]}" --wait 0 printer day.txt
bad "DIR and SCRIPT are needed" "${pos[@]}" printer
bad "--days 'abc': a whole number from 1 to 999999999" "${day[@]}" --days abc
bad "--items '500': a whole number from 1 to 200" "${day[@]}" --items 500
bad "--receipts needs a value" "${day[@]}" --receipts
bad "unknown option '--bogus'" "${day[@]}" --bogus
[ -z "$(ls -A)" ] || fail "files were made: $(ls -A)"
cd "$work"

# --- 2. one supervisor per folder; the port's noise ------------------------
start "$dir" "$work/sim1.log" --fast
first=$simpid
answers "$dir"
status=0
timeout 120 "${sim[@]}" "$dir" > "$work/sim2.log" 2>&1 || status=$?
[ "$status" = 1 ] || { cat "$work/sim2.log"; fail "the second simulator exits $status"; }
expect "$work/sim2.log" "velqara-printer-sim: $dir is kept by another velqara-printer-sim (pid $first)"
kill -0 "$first" || fail "the first simulator died"
[ -S "$dir/control" ] && [ -L "$dir/ttyECF" ] || fail "the first one's socket or link went"
answers "$dir"
# Half a frame, then the port closed (a hang-up of the point of sale).
printf '\x01\x07\x02' > "$dir/ttyECF"
answers "$dir"
grep -aq "velqara-printer-sim(" "$dir/console.log" && fail "a firmware crash: $(tail "$dir/console.log")"

# --- 3. the driver: a typo first, a missing port, a refusal, a silence ------
coo() {  # the COO as the data capture gives it
  printf '26 1|1|\n' | "${pos[@]}" "$dir" - | sed -n 's/^1: 26 1|1| -> ok: //p'
}
before=$(coo)
[ -n "$before" ] || fail "no COO read"
# The sample day (a receipt, the Z reduction, the downloads), then a typo.
typo_line=$(($(wc -l < "$sample_day") + 1))
{ cat "$sample_day"; echo '2x 792|ACUCAR|T01|UN|1000|1|429|2|A|'; echo status; } > "$work/typo.txt"
status=0
"${pos[@]}" --log "$work/typo.log" "$dir" "$work/typo.txt" > /dev/null 2> "$work/typo.err" || status=$?
[ "$status" = 2 ] || fail "a typo exits $status"
expect "$work/typo.err" "velqara-pos: $work/typo.txt:$typo_line: not a request: \"2x\""
expect "$work/typo.err" "nothing was sent"
[ ! -e "$work/typo.log" ] || fail "the log was made"
[ ! -e "$dir/sample.mf" ] || fail "a download was made"
[ "$(coo)" = "$before" ] || fail "the COO moved: $before, then $(coo)"

status=0
"${pos[@]}" "$work/nowhere" "$work/typo.txt" > /dev/null 2> "$work/noport.err" || status=$?
[ "$status" = 2 ] || fail "a script with no printer exits $status"
status=0
printf 'status\n' | "${pos[@]}" "$work/nowhere" - > /dev/null 2> "$work/noport.err" || status=$?
[ "$status" = 2 ] || fail "no port exits $status"
expect "$work/noport.err" "velqara-pos: cannot open the printer's port $work/nowhere/ttyECF: No such file or directory"
expect "$work/noport.err" "is the simulator running?"
[ ! -e "$work/nowhere" ] || fail "velqara-pos made $work/nowhere"

# A receipt's item with no receipt open: the printer's refusal, in words.
status=0
printf '2 789|CAFE|T01|UN|2000|3|250|2|A|\n' | "${pos[@]}" "$dir" - > "$work/refused.log" 2> "$work/refused.err" || status=$?
[ "$status" = 1 ] || fail "a refusal exits $status"
grep -aq "^1: 2 789|CAFE|T01|UN|2000|3|250|2|A| -> refused: CAT [0-9]* RET0 [0-9]*: ." "$work/refused.log" || { cat -v "$work/refused.log"; fail "no refusal printed"; }
expect "$work/refused.log" "1 line run, 1 refused, 0 documents written, 0 downloads written, stopped at line 1"
grep -q "velqara-pos: -:1: CAT [0-9]* RET0 [0-9]*: ." "$work/refused.err" || { cat "$work/refused.err"; fail "no refusal on stderr"; }

# Refusals of every kind, expected: each printed with its category, code
# and text.
cat > "$work/refusals.txt" <<'DAY'
1 |||
-2 1|CAFE|T01|UN|1|0|100|2|A|
-2 789|CAFE|T01|UN|1|7|100|2|A|
-2 789|CAFE|T01|UN|1|0|100|2|
-2 789|CAFE|T01|UN|1|0|100|2|A||
-2 789|CAFE|T01|UN|0|0|100|2|A|
-2 789|CAFE|T29|UN|1|0|100|2|A|
-5 0|0|OBRIGADO|
-273 1|
-153
31
DAY
"${pos[@]}" --log "$work/refusals.log" "$dir" "$work/refusals.txt" > "$work/refusals.out" 2>&1 ||
  { cat "$work/refusals.out"; fail "the refusals"; }
[ "$(grep -c 'refused, as expected: CAT [0-9]* RET0 [0-9]*: [^ ]' "$work/refusals.out")" = 9 ] ||
  { cat "$work/refusals.out"; fail "a refusal without its text"; }
expect "$work/refusals.out" "2: -2 1|CAFE|T01|UN|1|0|100|2|A| -> refused, as expected: CAT 2 RET0 1: a parameter of the wrong form or out of its bounds"
expect "$work/refusals.out" "4: -2 789|CAFE|T01|UN|1|0|100|2| -> refused, as expected: CAT 2 RET0 2: Falta de Parametros"
expect "$work/refusals.out" "5: -2 789|CAFE|T01|UN|1|0|100|2|A|| -> refused, as expected: CAT 2 RET0 3: Excesso de Parametros"
expect "$work/refusals.out" "9: -273 1| -> refused, as expected: CAT 4 RET0 1: Comando so pode ser executado em intervenção"
expect "$work/refusals.out" "10: -153 -> refused, as expected: CAT 1 RET0 1: Comando Invalido"
expect "$work/refusals.out" "11: 31 -> ok"
expect "$work/refusals.out" "11 lines run, 9 refused, 0 documents written, 0 downloads written"

# A status poll after each stream: its last package, sent again.
cat > "$work/streams.txt" <<'DAY'
download mf 3|||
status
download mfd 4|||
status
sync
status
download tdm 3|||
status
20 1|
status
! help
DAY
"${pos[@]}" --wait 60 "$dir" "$work/streams.txt" > "$work/streams.out" 2>&1 ||
  { cat "$work/streams.out"; fail "the streams"; }
for line in "2:103" "4:104" "6:104" "8:105" "10:20"; do
  grep -q "^${line%%:*}: status -> seq=[0-9]* cmd=${line#*:} cat=0 ret=[0-9]*,0,[0-9]*,0 tbr=[0-9]*: last package" "$work/streams.out" ||
    { cat "$work/streams.out"; fail "status after line $((${line%%:*} - 1))"; }
done
expect "$work/streams.out" "11: ! help -> ok power on "
expect "$work/streams.out" "cut (a power cut: the power goes now)"
expect "$work/streams.out" "11 lines run, 0 refused, 1 document written, 3 downloads written"
# Another program's status poll does not know the stream's last package:
# the printer answers WAK for ever, and --wait ends the wait.
start_time=$(date +%s%N)
status=0
printf 'status\n' | "${pos[@]}" --wait 2 "$dir" - > "$work/busy.out" 2> "$work/busy.err" || status=$?
elapsed_ms=$((($(date +%s%N) - start_time) / 1000000))
[ "$status" = 1 ] || fail "a printer busy for ever exits $status"
grep -q "^1: status -> no reply: the printer stayed busy: it answered WAK (CAT 0 RET0 [0-9]*) for 2\.[0-9]* s$" "$work/busy.out" ||
  { cat "$work/busy.out"; fail "no reason for the busy printer"; }
expect "$work/busy.err" "(the last reply was read by another program?)"
# Given up at its --wait, not at the default minute (the program's own
# start under an emulator on a busy machine takes seconds).
[ "$elapsed_ms" -ge 2000 ] && [ "$elapsed_ms" -lt 30000 ] || fail "the busy printer was waited for $elapsed_ms ms"

# The printer off: silence. --wait 1 gives up within its time.
printf '! cut\n' | "${pos[@]}" "$dir" - > /dev/null
start_time=$(date +%s%N)
status=0
printf 'sync\n' | "${pos[@]}" --wait 1 "$dir" - > "$work/silent.log" 2> "$work/silent.err" || status=$?
elapsed_ms=$((($(date +%s%N) - start_time) / 1000000))
[ "$status" = 1 ] || fail "a silent printer exits $status"
expect "$work/silent.err" "no SYN answer within 1 s"
[ "$elapsed_ms" -ge 1000 ] && [ "$elapsed_ms" -lt 30000 ] || fail "the silent printer was waited for $elapsed_ms ms"
printf '! power on\n' | "${pos[@]}" "$dir" - > /dev/null
answers "$dir"

# --- 4. signals: power off, nothing left ------------------------------------
kill -TERM "$first"
ended_within "$first" 60 || fail "SIGTERM did not stop the simulator"
status=0
wait "$first" || status=$?
[ "$status" = 0 ] || fail "the simulator exits $status on SIGTERM"
[ ! -e "$dir/control" ] && [ ! -L "$dir/ttyECF" ] || fail "SIGTERM left $(ls "$dir")"
flock -n "$dir/lock" true || fail "a firmware process still holds the folder"
# SIGINT, as Ctrl-C sends it.
start "$dir" "$work/sim3.log" --fast
kill -INT "$simpid"
ended_within "$simpid" 60 || fail "SIGINT did not stop the simulator"
[ ! -e "$dir/control" ] && [ ! -L "$dir/ttyECF" ] || fail "SIGINT left $(ls "$dir")"
# A killed supervisor leaves its socket and link: the next one replaces them.
start "$dir" "$work/sim4.log" --fast
kill -KILL "$simpid"
{ wait "$simpid"; } 2> /dev/null || true
[ -S "$dir/control" ] || fail "no stale socket to replace"
start "$dir" "$work/sim5.log" --fast
answers "$dir"
kill -TERM "$simpid"
ended_within "$simpid" 60 || fail "SIGTERM did not stop the simulator"

# --- 5. a short sample day on a new printer: the roll is text ---------------
day_dir=$work/day
start "$day_dir" "$work/sim6.log" --off --fast
"${day[@]}" --days 1 --receipts 2 --items 2 --maker-key "$day_dir/keys/maker.pem" > "$work/day.txt"
"${pos[@]}" --log "$work/day.log" "$day_dir" "$work/day.txt" > "$work/day.out" ||
  { tail -30 "$work/day.log"; fail "the day"; }
kill -TERM "$simpid"
ended_within "$simpid" 60 || fail "SIGTERM did not stop the simulator"
# One line per request line, then the summary; the frames only in the log.
requests=$(grep -cv '^\(#.*\)\?$' "$work/day.txt")
[ "$(wc -l < "$work/day.out")" = $((requests + 1)) ] ||
  fail "$(wc -l < "$work/day.out") lines printed for $requests requests"
[ "$(grep -c '^[0-9]*: .* -> ' "$work/day.out")" = "$requests" ] || fail "a request line without its answer"
tail -1 "$work/day.out" | grep -q "^$requests lines run, [0-9]* refused, [1-9][0-9]* documents\? written, 3 downloads written$" ||
  fail "the summary: $(tail -1 "$work/day.out")"
grep -q '^<- \|^-> ' "$work/day.out" && fail "frames printed without --verbose"
grep -q '^<- package ' "$work/day.log" || fail "no frame in the log"
iconv -f UTF-8 -t UTF-8 "$work/day.log" > /dev/null || fail "the log is not UTF-8"
LC_ALL=C grep -q $'<- package .*[\x80-\xff]' "$work/day.log" && fail "a raw byte in a frame of the log"
roll=$day_dir/paper.txt
[ "$(wc -l < "$roll")" -gt 100 ] || fail "a short roll: $(wc -l < "$roll") lines"
[ "$(tr -d '\000' < "$roll" | wc -c)" = "$(wc -c < "$roll")" ] || fail "a zero byte on the roll"
wide=$(LC_ALL=C awk 'length($0) > 48' "$roll" | wc -l)
[ "$wide" = 0 ] || { LC_ALL=C awk 'length($0) > 48' "$roll" | head -5; fail "$wide roll lines over 48 columns"; }
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$roll" && fail "a control byte on the roll"
grep -qx -- '8<----------------------------------------------' "$roll" || fail "no cut line on the roll"
ls "$day_dir"/reading_x_*.txt "$day_dir"/reading_mf_*.txt > /dev/null || fail "no reading saved"
reading_x=$(ls "$day_dir"/reading_x_*.txt | head -1)
expect "$reading_x" "LEITURA X"
# The reading given as data heads its text with the lines the paper shows.
heading=$(head -1 "$reading_x" | sed 's/^ *//; s/ *$//')
[ "$heading" = "MERCADO EXEMPLO LTDA" ] || fail "the X reading as data heads with: $heading"
grep -q "^ *$heading *\$" "$roll" || fail "the paper shows no header line: $heading"
for kind in mf mfd tdm; do [ -s "$day_dir/sample.$kind" ] || fail "no sample.$kind"; done

# --- 6. forty days across a month change -------------------------------------
month_dir=$work/month
start "$month_dir" "$work/sim7.log" --off --fast
"${day[@]}" --days 40 --receipts 1 --items 1 --maker-key "$month_dir/keys/maker.pem" > "$work/month.txt"
"${pos[@]}" --log "$work/month.log" "$month_dir" "$work/month.txt" ||
  { tail -30 "$work/month.log"; fail "the forty days"; }
kill -TERM "$simpid"
ended_within "$simpid" 60 || fail "SIGTERM did not stop the simulator"
# March's reading on 1 April; April's on 1 May, after the last day.
[ "$(LC_ALL=C grep -ac $'^LEITURA MEM\xD3RIA FISCAL' "$month_dir/paper.txt")" = 2 ] ||
  fail "not two monthly readings on the roll"
echo "simulator tools: ok"
