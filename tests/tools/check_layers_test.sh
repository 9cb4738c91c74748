#!/usr/bin/env bash
# The layers check on a copy of src/: it passes on the tree as it is, and
# fails, naming the file, the line and the two folders, on each planted
# include that breaks the layers.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check="$root/tools/check-layers.sh"

bash "$check" "$root/src" >/dev/null || { echo "FAIL: the tree breaks its own layers"; exit 1; }

# file to plant in (under src/) | include planted | what the check must say
cases='
storage/mf_manager.cc       | commands/command.h            | storage includes commands
printer/bitmap.cc           | storage/mf_manager.h          | printer includes storage
printer/engine/executer.cc  | storage/mf_manager.h          | printer/engine includes storage
printer/engine/executer.cc  | printer/bitmap.h              | printer/engine includes printer
printer/barcode/ean.cc      | printer/engine/executer.h     | printer/barcode includes printer/engine
platform/kernel.cc          | modes/mode_record.h           | platform includes modes
fiscaldata/jornada.cc       | cfe/cfe_controller.h          | fiscaldata includes cfe
reports/entry_points.cc     | firmware/probe.h              | reports includes firmware
firmware/probe.cc           | replay/db_replay.h            | firmware includes replay
platform/signature.cc       | platform/host/probe.h         | platform includes platform/host
commands/command.cc         | platform/host/probe.h         | commands includes platform/host
replay/db_replay.cc         | storage/printer_journal/mfd_search.h | replay includes storage/printer_journal
reports/entry_points.cc     | storage/printer_journal/mfd_service.h | reports includes storage/printer_journal
reports/entry_points.cc     | platform/host/probe.h         | reports includes platform/host
replay/db_replay.cc         | journal_readers/volume/journal_files.h | replay includes journal_readers/volume
reports/entry_points.cc     | journal_readers/volume/journal_files.h | reports includes journal_readers/volume
journal_readers/command_record.cc | storage/printer_journal/mfd_search.h | journal_readers includes storage/printer_journal
journal_readers/command_record.cc | fiscal/fiscal_common.h     | journal_readers includes fiscal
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
echo '#include "storage/printer_journal/mfd_search.h"' >> "$work/src/commands/command.cc"
bash "$check" "$work/src" >/dev/null 2>&1 || { echo "FAIL: commands may include storage/printer_journal"; failures=$((failures + 1)); }

# The host implementations may use the platform.
rm -rf "$work/src"; cp -r "$root/src" "$work/src"
printf '#include "platform/kernel.h"\n' > "$work/src/platform/host/probe.cc"
bash "$check" "$work/src" >/dev/null 2>&1 || { echo "FAIL: platform/host may include platform"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "layers check: all cases hold"
exit "$failures"
