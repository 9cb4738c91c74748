#!/usr/bin/env bash
# A day on the printer simulator, end to end, as a point-of-sale program
# lives it: velqara-printer-sim runs the firmware on a pty, velqara-pos
# drives it, and the library reads what the printer stored.
#   1. SYN and a status poll answered; a three-item receipt sold, paid and
#      closed with the document replies' texts; the Z reduction; MF, MFD and
#      TDM downloaded beside sample_key.txt, accepted by VelqValidate, and
#      the demo runs on them.
#   2. A cut at the executor's second checkpoint of a receipt item, the
#      printer powered on again: the item is resumed once and its reply
#      fetched after SYN.
#   3. A new supervisor after a rebuild (its header names another build)
#      clears the command areas, keeps the fiscal data and journal, and the
#      receipt goes on.
#   4. Through the control socket: the shell's "fd compare" and journal
#      searches (the whole volume, a COO range, a date range, the newest
#      file) on the volume DIR/mfd, a USB export
#      into DIR/usb, and the keyboard menu opened by a key held at power-on.
# usage: simulator_day_test.sh SIM POS DEMO
# Every program starts through the test emulator when VELQARA_TEST_EMULATOR
# names one (its words split at blanks): the 32-bit build's programs then
# run on a machine whose kernel cannot run them itself.
set -euo pipefail
read -r -a emulator <<< "${VELQARA_TEST_EMULATOR:-}"
sim=$1 pos=$2 demo=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/velqara-simday.XXXXXX")
dir=$work/printer
simpid=

stop() {
  if [ -n "$simpid" ]; then
    printf '! quit\n' | "${emulator[@]}" "$pos" "$dir" - > /dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$simpid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$simpid" 2> /dev/null || true
    wait "$simpid" 2> /dev/null || true
    simpid=
  fi
}
trap 'stop; rm -rf "$work"' EXIT
trap 'exit 1' TERM INT  # a time-out still cleans up

start() {
  "${emulator[@]}" "$sim" "$dir" > "$work/sim$1.log" 2>&1 &
  simpid=$!
  # Its first line is printed once it listens (a stale socket may be there
  # before it). Up to two minutes: under an emulator, on a loaded machine,
  # it starts slowly. One that ends is not waited for.
  for _ in $(seq 2400); do
    grep -aq "^non-volatile memory" "$work/sim$1.log" && [ -S "$dir/control" ] && return 0
    kill -0 "$simpid" 2> /dev/null || break
    sleep 0.05
  done
  echo "the simulator did not start"; cat "$work/sim$1.log"; exit 1
}

fail() { echo "FAIL: $*"; exit 1; }
expect() {  # expect FILE TEXT: TEXT is a line, or part of one, of FILE
  grep -aqF -- "$2" "$1" || { echo "--- $1"; cat -v "$1" | tail -40; fail "missing: $2"; }
}
# The running simulator's print engine may still be writing the roll when
# the driver has its answer: a text on the roll is waited for, up to two
# minutes, then expected.
on_roll() {  # on_roll TEXT
  for _ in $(seq 2400); do
    grep -aqF -- "$1" "$dir/paper.txt" 2> /dev/null && return 0
    sleep 0.05
  done
  expect "$dir/paper.txt" "$1"
}
run() {  # run NAME: the day script $work/NAME.txt, logged to $work/NAME.log
  "${emulator[@]}" "$pos" --log "$work/$1.log" "$dir" "$work/$1.txt" || { cat -v "$work/$1.log" | tail -30; fail "$1"; }
}

# --- the first supervisor: a receipt cut in the middle of an item ---------
start 1
expect "$work/sim1.log" "non-volatile memory created"
cat > "$work/morning.txt" <<'DAY'
sync
status
1 |||
2 789|CAFE|T01|UN|2000|3|250|2|A|
! cut at MainManager 2 restart
2 790|PAO|T02|UN|3|0|75|2|A|
! shell fd compare
! shell search
! shell search COO 1 5
! shell search DATE 1394852400 4000000000 /R \\
! shell search LAST
DAY
run morning
expect "$work/morning.log" "<- SYN 0"
expect "$work/morning.log" "<- package seq=0 cmd=0 cat=0 ret=1,0,0,0 tbr=0"
expect "$work/morning.log" "<- package seq=2 cmd=2 cat=0 ret=1,0,0,0 tbr=10 1|500|500|"
expect "$work/morning.log" "<- no answer"
# The printer answers SYN once it is on again; a first answer may come
# before the start-up has put the interrupted frame back (255).
# (grep reads to the end: a -q that stops early would fail the pipe.)
sed -n '/<- no answer/,$p' "$work/morning.log" | grep -a '^<- SYN ' > /dev/null || fail "SYN after the cut"
expect "$work/morning.log" "<- package seq=3 cmd=2 cat=0 ret=1,0,0,0 tbr=10 2|225|725|"
expect "$work/morning.log" "control: ok 0"
# The journal search is a known command of the console (an unknown one
# answers -1) and prints nothing; so does "fd compare" when the model
# agrees with its copy.
# "fd compare" and the four searches.
[ "$(grep -acx '   control: ok 0 ' "$work/morning.log")" = 5 ] || fail "the journal searches"
on_roll 'FALTA DE ENERGIA - RETORNO'
on_roll '002 790 PAO'
stop
[ "$(grep -ac 'FALTA DE ENERGIA - RETORNO' "$dir/paper.txt")" = 1 ] || fail "one power-failure notice"
[ "$(grep -ac '^002 790 PAO' "$dir/paper.txt")" = 1 ] || fail "the cut item printed once"

# --- a rebuilt supervisor: the same printer, the receipt goes on ----------
printf '\x5a' | dd of="$dir/nvram.bin" bs=1 seek=16 conv=notrunc status=none
start 2
expect "$work/sim2.log" "non-volatile memory command areas cleared"
cat > "$work/evening.txt" <<'DAY'
sync
2 791|LEITE|T01|UN|1000|2|480|2|A|
4 1|10000|1||01|
5 0|0|OBRIGADO|
21 ||0|
download mf 3|||
download mfd 4|||
download tdm 3|||
! shell export
! cut
! hold 1
! key 2
! power on
sync
! release
DAY
run evening
expect "$work/evening.log" "tbr=12 3|4800|5525|"
expect "$work/evening.log" "tbr=4 000|"
expect "$work/evening.log" "|5525|"
expect "$work/evening.log" "sample.tdm:"
on_roll "TOTAL R\$                                   55,25"
on_roll "VIA TECLADO"
on_roll "Grava$(printf '\xe7\xe3')o Conclu$(printf '\xed')da"
for ext in MF MFD; do
  ls "$dir"/usb/*_[0-9]*_[0-9]*."$ext" > /dev/null 2>&1 || fail "the USB export's .$ext file"
done
stop

# --- the library reads what the printer stored ------------------------------
TZ=${TZ:-BRT3} "${emulator[@]}" "$demo" "$dir" "$work/reports" > "$work/demo.log" 2>&1 || true
for kind in mf mfd tdm; do expect "$work/demo.log" "0    VelqValidate sample.$kind"; done
if grep -aq FAILED "$work/demo.log"; then cat "$work/demo.log"; fail "a report of the demo"; fi
echo "simulator day: ok"
