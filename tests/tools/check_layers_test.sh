#!/usr/bin/env bash
# The layers check on a copy of src/: it passes on the tree as it is, and
# fails, naming the file, the line and the two folders, on each planted
# include that breaks the layers, on a cycle of top folders, and on a table
# that breaks its own rules; and its link check on a made-up build of
# a few objects: it fails, naming the object, the two folders and the symbol,
# on each link that its rows do not allow.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check="$root/tools/check-layers.sh"

bash "$check" "$root/src" >/dev/null || { echo "FAIL: the tree breaks its own layers"; exit 1; }

# file to plant in (under src/) | include planted | what the check must say
cases='
storage/mf_manager.cc             | commands/command.h                            | storage includes commands
printer/bitmap.cc                 | storage/mf_manager.h                          | printer includes storage
print_engine/executer.cc          | storage/mf_manager.h                          | print_engine includes storage
print_engine/executer.cc          | printer/bitmap.h                              | print_engine includes printer
barcode/ean.cc                    | print_engine/executer.h                       | barcode includes print_engine
platform/os/kernel.cc             | modes/mode_record.h                           | platform/os includes modes
fiscaldata/jornada.cc             | cfe/cfe_controller.h                          | fiscaldata includes cfe
reports/entry_points.cc           | firmware/probe.h                              | reports includes firmware
firmware/probe.cc                 | replay/db_replay.h                            | firmware includes replay
platform/services/signature.cc    | platform/host/probe.h                         | platform/services includes platform/host
commands/command.cc               | platform/host/probe.h                         | commands includes platform/host
replay/db_replay.cc               | journal_volume/mfd_search.h                   | replay includes journal_volume
reports/entry_points.cc           | journal_volume/mfd_service.h                  | reports includes journal_volume
reports/entry_points.cc           | platform/host/probe.h                         | reports includes platform/host
replay/db_replay.cc               | volume_readers/journal_files.h                | replay includes volume_readers
reports/entry_points.cc           | volume_readers/journal_files.h                | reports includes volume_readers
command_records/command_record.cc | journal_volume/mfd_search.h                   | command_records includes journal_volume
command_records/command_record.cc | fiscal/fiscal_common.h                        | command_records includes fiscal
platform/os/kernel.cc             | platform/devices/hardware.h                   | platform/os includes platform/devices
platform/devices/serial_devices.cc | platform/services/signature.h                 | platform/devices includes platform/services
journal/journal_format.cc         | storage/mf_manager.h                          | journal includes storage
journal_volume/logger.cc          | commands/command.h                            | journal_volume includes commands
modes/mode_record.cc              | mode_manager/mode_manager.h                   | modes includes mode_manager
mode_manager/mode_console.cc      | live_services/uploader.h                      | mode_manager includes live_services
live_services/uploader.cc         | fiscal/fiscal_common.h                        | live_services includes fiscal
print_engine/fonts/font_sets.cc   | print_engine/glyph_sets.h                     | print_engine/fonts includes print_engine
'
failures=0
while IFS='|' read -r file include message; do
  file=$(echo $file); include=$(echo $include); message=$(echo $message)
  [ -n "$file" ] || continue
  rm -rf "$work/src"; cp -r "$root/src" "$work/src"
  mkdir -p "$work/src/firmware" "$work/src/platform/host"
  touch "$work/src/firmware/probe.h" "$work/src/platform/host/probe.h" "$work/src/firmware/probe.cc"
  echo "#include \"$include\"" >> "$work/src/$file"
  line=$(wc -l < "$work/src/$file")
  if out=$(bash "$check" "$work/src" 2>&1); then
    echo "FAIL: $file including $include passed the check"; failures=$((failures + 1))
  elif ! grep -qF "$work/src/$file:$line: $message ($include)" <<<"$out"; then
    echo "FAIL: $file including $include: expected \"$file:$line: $message\" in:"
    echo "$out"; failures=$((failures + 1))
  fi
done <<<"$cases"

# The command classes may hold the journal file walk.
rm -rf "$work/src"; cp -r "$root/src" "$work/src"
echo '#include "journal_volume/mfd_search.h"' >> "$work/src/commands/command.cc"
bash "$check" "$work/src" >/dev/null 2>&1 || { echo "FAIL: commands may include journal_volume"; failures=$((failures + 1)); }

# The host implementations may use the platform.
rm -rf "$work/src"; cp -r "$root/src" "$work/src"
printf '#include "platform/os/kernel.h"\n' > "$work/src/platform/host/probe.cc"
bash "$check" "$work/src" >/dev/null 2>&1 || { echo "FAIL: platform/host may include platform"; failures=$((failures + 1)); }

# Read by top folders, src/ has no cycle: a planted include that closes one
# is named with the cycle it closes; so is a cycle that every row allows,
# in a copy of the check whose table splits platform/ around modes, where a
# host double includes modes.
rm -rf "$work/src"; cp -r "$root/src" "$work/src"
echo '#include "mode_manager/mode_manager.h"' >> "$work/src/modes/mode_record.cc"
if out=$(bash "$check" "$work/src" 2>&1) || ! grep -qF "in a cycle: modes -> mode_manager -> modes" <<<"$out"; then
  echo "FAIL: modes including mode_manager: no cycle named in:"; echo "$out"; failures=$((failures + 1))
fi
sed -e '/^platform\/host /d' \
    -e '/^modes /a platform/host      : foundation platform/os platform/devices platform/services modes' \
    "$check" > "$work/split_check.sh"
bash "$work/split_check.sh" "$root/src" >/dev/null 2>&1 ||
  { echo "FAIL: the table that splits platform/ fails on the tree as it is"; failures=$((failures + 1)); }
rm -rf "$work/src"; cp -r "$root/src" "$work/src"
printf '#include "modes/mode_record.h"\n' > "$work/src/platform/host/probe.cc"
if out=$(bash "$work/split_check.sh" "$work/src" 2>&1) ||
   ! grep -qF "in a cycle: platform -> modes -> platform" <<<"$out" || grep -q " includes modes " <<<"$out"; then
  echo "FAIL: a cycle that the rows allow: expected it alone in:"; echo "$out"; failures=$((failures + 1))
fi

# The table itself: a row allows only rows below it, a folder has one row,
# and every folder that holds sources has one (platform/ holds none).
# change to a copy of the check | file made under a copy of src/ | what the check must say
table_cases='
s/^journal  *: foundation protocol$/& storage/ |                       | the row of journal allows storage, which has no row below it
/^reports /a journal : foundation             |                       | folder journal has two rows in the layers table
                                              | print_records/probe.h | folder print_records holds sources but has no row in the layers table
                                              | platform/probe.cc     | folder platform holds sources but has no row in the layers table
'
while IFS='|' read -r change made message; do
  made=$(echo $made); message=$(echo $message)
  [ -n "$message" ] || continue
  change=$(sed -E 's/^ +| +$//g' <<<"$change")
  sed -e "$change" "$check" > "$work/table_check.sh"
  rm -rf "$work/src"; cp -r "$root/src" "$work/src"
  [ -z "$made" ] || { mkdir -p "$work/src/${made%/*}"; touch "$work/src/$made"; }
  if out=$(bash "$work/table_check.sh" "$work/src" 2>&1); then
    echo "FAIL: the table case \"$message\" passed the check"; failures=$((failures + 1))
  elif ! grep -qF "$message" <<<"$out"; then
    echo "FAIL: expected \"$message\" in:"; echo "$out"; failures=$((failures + 1))
  fi
done <<<"$table_cases"

# src/README.md's table names the same folders as the check's rows, in the
# same order.
rows=$(sed -n "/^layers='/,/^'/p" "$check" | grep ':' | awk '{ print $1 }')
readme=$(sed -nE 's/^\| `([^`]*)\/` \|.*/\1/p' "$root/src/README.md")
[ "$rows" = "$readme" ] ||
  { echo "FAIL: src/README.md's table and the check's rows differ:"; diff <(echo "$rows") <(echo "$readme") || true
    failures=$((failures + 1)); }

# The link check. Each case makes a source tree of two files in two folders
# and their objects in a build tree: the first takes a symbol that the
# second defines.
# user object | its code | defining object | its code | what the check must say ("" passes)
link_cases='
storage/probe.cc    | int Probe(); int Use() { return Probe(); }     | foundation/probe.cc | int Probe() { return 1; } |
foundation/probe.cc | int Probe(); int Use() { return Probe(); }     | storage/probe.cc    | int Probe() { return 1; } | foundation/probe.cc.o: foundation links to storage (Probe())
modes/probe.cc      | extern int probe_count; int Use() { return probe_count; } | printer/probe.cc | int probe_count = 3; | modes/probe.cc.o: modes links to printer (probe_count)
commands/probe.cc   | struct CmdProbe { int Print(); }; int Use() { return CmdProbe().Print(); } | documents/probe.cc | struct CmdProbe { int Print(); }; int CmdProbe::Print() { return 1; } |
commands/probe.cc   | struct Probe { int Print(); }; int Use() { return Probe().Print(); } | documents/probe.cc | struct Probe { int Print(); }; int Probe::Print() { return 1; } | commands/probe.cc.o: commands links to documents (Probe::Print())
storage/probe.cc    | struct CmdProbe { int Print(); }; int Use() { return CmdProbe().Print(); } | documents/probe.cc | struct CmdProbe { int Print(); }; int CmdProbe::Print() { return 1; } | storage/probe.cc.o: storage links to documents (CmdProbe::Print())
'
cxx=${CXX:-c++}
while IFS='|' read -r user user_code definer definer_code message; do
  user=$(echo $user); definer=$(echo $definer); message=$(echo $message)
  [ -n "$user" ] || continue
  objects=$work/build/CMakeFiles/velqara_objs.dir/src
  rm -rf "$work/build" "$work/tree"
  mkdir -p "$objects/${user%/*}" "$objects/${definer%/*}" "$work/tree/${user%/*}" "$work/tree/${definer%/*}"
  echo "$user_code" > "$work/tree/$user"; echo "$definer_code" > "$work/tree/$definer"
  "$cxx" -c "$work/tree/$user" -o "$objects/$user.o"
  "$cxx" -c "$work/tree/$definer" -o "$objects/$definer.o"
  if out=$(bash "$check" --build "$work/build" "$work/tree" 2>&1); then
    [ -z "$message" ] || { echo "FAIL: $user taking a symbol of $definer passed the link check"; failures=$((failures + 1)); }
  elif [ -z "$message" ]; then
    echo "FAIL: $user taking a symbol of $definer failed the link check:"; echo "$out"; failures=$((failures + 1))
  elif ! grep -qF "$message" <<<"$out"; then
    echo "FAIL: $user taking a symbol of $definer: expected \"$message\" in:"; echo "$out"; failures=$((failures + 1))
  fi
done <<<"$link_cases"

# Without a build the links are skipped, and it says so; a build directory
# without the library's objects is an error that names the option.
out=$(bash "$check" "$root/src" 2>&1) && grep -q "Links: not checked" <<<"$out" ||
  { echo "FAIL: no skip notice without --build"; failures=$((failures + 1)); }
# An object whose source is gone (moved since the build) is not checked:
# the last case without its forbidden user.
rm "$work/tree/storage/probe.cc"
bash "$check" --build "$work/build" "$work/tree" >/dev/null 2>&1 ||
  { echo "FAIL: the object of a removed source was checked"; failures=$((failures + 1)); }
mkdir -p "$work/empty"
if out=$(bash "$check" --build "$work/empty" "$root/src" 2>&1); then
  echo "FAIL: --build of a folder without objects passed"; failures=$((failures + 1))
elif ! grep -q "option --build" <<<"$out"; then
  echo "FAIL: --build of a folder without objects: no message naming the option:"; echo "$out"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "layers check: all cases hold"
exit "$failures"
