#!/usr/bin/env bash
# Holds the one-way layers of src/: each folder includes only the folders its
# row below allows, and, given a build, its objects link only to objects of
# those folders (or through one of the few upward links listed below).
# Prints the folders in order with the folders each one includes, and the
# top folders with the top folders each one includes; then every include
# that breaks the table as
#   FILE:LINE: FOLDER includes TARGET (PATH)
# a folder without a row, a row that allows a folder not below it, a cycle
# of top folders, and every link that breaks the table as
#   SOURCE.o: FOLDER links to TARGET (SYMBOL)
# and fails when there is one.
#
# Every folder under src/ that holds sources (a file's folder is its
# directory) has exactly one row, and read by top folders (platform/ and its
# four floors as one), src/ has no cycle: the check prints that graph and
# fails on one.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: bash tools/check-layers.sh [--build DIR] [SRC_DIR]

Checks the one-way layers of SRC_DIR (default: src of this tree): every
quoted include of a header under SRC_DIR must reach the including file's own
folder (its directory) or a folder its row allows; every folder holding
sources has one row, allowing only rows below it; and the top folders of
SRC_DIR (platform/ as one) do not include each other in a cycle.
  --build DIR  also check the links: every symbol that an object of the
               library or of the host doubles (DIR/CMakeFiles/velqara_objs.dir
               and velqara_host.dir) takes from another object must be
               defined in its own folder, a folder its row allows, or through
               one of the listed upward links (nm). Objects whose source is
               gone are left out. Without it the link check is skipped, and
               says so.
  --help       this text
  --version    the version
Exit status: 0 when the layers hold; 1 when an include, a row, a cycle or a
link breaks them;
2 wrong arguments, or no library objects under DIR.
USAGE
}

build=
src=
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --version) echo "check-layers.sh 3"; exit 0 ;;
    --build)
      [ $# -ge 2 ] || { echo "check-layers.sh: option --build needs a build directory" >&2; exit 2; }
      build=$2; shift 2 ;;
    --build=*) build=${1#--build=}; shift ;;
    -*) echo "check-layers.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      [ -z "$src" ] || { echo "check-layers.sh: one source folder at most ($src and $1 given)" >&2; exit 2; }
      src=$1; shift ;;
  esac
done
objects_dir=
if [ -n "$build" ]; then
  if [ ! -d "$build/CMakeFiles/velqara_objs.dir/src" ]; then
    echo "check-layers.sh: option --build: no library objects under $build (no $build/CMakeFiles/velqara_objs.dir/src: build the library first)" >&2
    exit 2
  fi
  objects_dir=$(cd "$build/CMakeFiles" && pwd)
fi
if [ -n "$src" ]; then
  [ -d "$src" ] || { echo "check-layers.sh: $src is not a directory" >&2; exit 2; }
  src=$(cd "$src" && pwd)
fi
cd "$(dirname "$0")/.."
src=${src:-src}

# The allowed include matrix, bottom to top: a folder may include itself and
# the folders on its row, each of which has its own row further up this
# list. Add a row for a new folder.
layers='
foundation         :
protocol           :
platform/os        : foundation
platform/devices   : foundation platform/os
platform/services  : foundation platform/os platform/devices
platform/host      : foundation platform/os platform/devices platform/services
journal            : foundation protocol
modes              : foundation protocol platform/os platform/devices platform/services
barcode            : foundation
print_engine/fonts :
print_engine       : foundation protocol platform/os platform/devices platform/services barcode print_engine/fonts
printer            : foundation protocol platform/os platform/devices platform/services modes barcode print_engine/fonts print_engine
storage            : foundation protocol platform/os platform/devices platform/services journal modes
journal_volume     : foundation protocol platform/os platform/devices platform/services journal modes storage
fiscaldata         : foundation protocol platform/os platform/devices platform/services journal modes storage
cfe                : foundation protocol platform/os platform/devices platform/services journal modes storage fiscaldata
commands           : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal_volume fiscaldata cfe
command_records    : foundation protocol platform/os platform/devices platform/services journal modes printer storage fiscaldata cfe commands
volume_readers     : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal_volume fiscaldata cfe commands command_records
mode_manager       : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal_volume fiscaldata cfe commands
live_services      : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal_volume fiscaldata cfe commands mode_manager
fiscal             : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal_volume fiscaldata cfe commands command_records volume_readers mode_manager live_services
documents          : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal_volume fiscaldata cfe commands command_records volume_readers mode_manager live_services fiscal
firmware           : foundation protocol platform/os platform/devices platform/services journal modes print_engine printer storage journal_volume fiscaldata cfe commands command_records volume_readers mode_manager live_services fiscal documents
replay             : foundation protocol platform/os platform/devices platform/services journal modes printer storage fiscaldata cfe commands command_records fiscal documents
reports            : foundation protocol platform/os platform/devices platform/services journal modes printer storage fiscaldata cfe commands command_records fiscal documents replay
'

# Upward links the include rows do not show, each allowed for its reason:
#   FROM FOLDERS -> TO FOLDER : SYMBOLS
# where SYMBOLS is an extended regular expression that the whole demangled
# name must match.
links='
# The command aspects: a command class is declared in commands/, and each of
# its per-family members is defined beside the code of that family: the
# fiscal checks and effects in fiscal/, the printed text in documents/, the
# journal record and the reply in firmware/, the database record of the
# report road in replay/. A class'"'"'s virtual table and its type
# information go with its first member, so into fiscal/ too (the type
# information is taken wherever the undefined-behaviour sanitizer checks a
# call through the virtual table), and every object that makes a command
# reaches all its members through it.
commands fiscal -> fiscal    : (Cmd[A-Za-z0-9_]*|Command)::(Fiscal|FiscalCheck|FiscalPostPrint)\(.*|(vtable|typeinfo|typeinfo name) for Cmd[A-Za-z0-9_]*
commands fiscal -> documents : (Cmd[A-Za-z0-9_]*|Command)::Print\(.*
commands fiscal -> firmware  : (Cmd[A-Za-z0-9_]*|Command)::(Log|FillReply)\(.*
commands        -> replay    : (Cmd[A-Za-z0-9_]*|Command)::DBLogger\(.*
# The volume readers make the command whose data they retrieve.
volume_readers -> fiscal : (vtable|typeinfo|typeinfo name) for CmdErroRecuperandoDadosMFD
# The resources a command holds, declared with the commands
# (commands/command_resources.h, commands/fiscal_commands_release.h) and
# made by the folder that owns them: the physical dump of the fiscal memory
# and the retriever of the journal volume.
commands fiscal -> firmware : MF_PhysExport::.*
commands -> volume_readers : ReleaseRetriever\(.*
'
# The folders under SRC_DIR that hold sources, each of which needs a row.
source_folders=$(cd "$src" && find . -type f \( -name '*.h' -o -name '*.cc' -o -name '*.c' \) |
                 sed -E 's|^\./||; /\//!d; s|/[^/]*$||' | sort -u || true)
export LAYERS=$layers LINKS=$links SOURCE_FOLDERS=$source_folders

# The rows, and the folder of a path under SRC_DIR, for both checks.
rows_awk='
  function folder(path) {
    if (path !~ /\//) return ""
    sub(/\/[^\/]*$/, "", path)
    return path
  }
  function top(name) {
    sub(/\/.*/, "", name)
    return name
  }
  function trim(s) { gsub(/^[[:space:]]+|[[:space:]]+$/, "", s); return s }
  function read_rows(   n, i, j, m, rows, halves, name, allowed_list) {
    n = split(ENVIRON["LAYERS"], rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] !~ /:/) continue
      split(rows[i], halves, ":")
      name = trim(halves[1])
      if (name in known) table_bad[++table_bad_count] = "folder " name " has two rows in the layers table"
      order[++count] = name; known[name] = 1
      m = split(halves[2], allowed_list, " ")
      for (j = 1; j <= m; j++) {
        allowed[name, allowed_list[j]] = 1
        if (!(allowed_list[j] in known))
          table_bad[++table_bad_count] = "the row of " name " allows " allowed_list[j] ", which has no row below it"
      }
      allowed[name, name] = 1
    }
  }
  function print_uses(title, verb,   i, j, line) {
    print title
    for (i = 1; i <= count; i++) {
      line = ""
      for (j = 1; j <= count; j++)
        if ((order[i], order[j]) in uses) line = line " " order[j]
      printf "  %-18s:%s\n", order[i], line
    }
  }
  function report(what,   i) {
    for (i = 1; i <= bad_count; i++) print bad[i] > "/dev/stderr"
    if (bad_count > 0) {
      printf "%d %s break the layers\n", bad_count, what > "/dev/stderr"
      exit 1
    }
  }
'

# Every quoted include of a header that lives under SRC_DIR:
#   file<TAB>line<TAB>included path
includes=$(cd "$src" && grep -rnE --include='*.h' --include='*.cc' --include='*.c' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
           sed -E 's|^\./||; s|^([^:]*):([0-9]+):[^"]*"([^"]*)".*|\1\t\2\t\3|' |
           while IFS=$'\t' read -r file line path; do
             [ -f "$path" ] && printf '%s\t%s\t%s\n' "$file" "$line" "$path"
           done || true)

status=0
printf '%s\n' "$includes" | awk -F'\t' -v src="$src" "$rows_awk"'
  # The top folders in the order of their first rows, and the top folders
  # that only files without a row name.
  function add_top(name) {
    if (!(name in top_known)) { top_known[name] = 1; top_order[++top_count] = name }
  }
  function print_top_uses(title,   i, j, line) {
    print title
    for (i = 1; i <= top_count; i++) {
      line = ""
      for (j = 1; j <= top_count; j++)
        if ((top_order[i], top_order[j]) in top_uses) line = line " " top_order[j]
      printf "  %-18s:%s\n", top_order[i], line
    }
  }
  # Depth first from each top folder; the first edge back to a folder on
  # the walk closes a cycle, kept as "a -> b -> a".
  function visit(node,   k, next_node, i) {
    state[node] = 1; walk[++depth] = node
    for (k = 1; k <= top_count && cycle == ""; k++) {
      next_node = top_order[k]
      if (!((node, next_node) in top_uses)) continue
      if (state[next_node] == 1) {
        for (i = depth; walk[i] != next_node; i--) ;
        for (; i <= depth; i++) cycle = cycle walk[i] " -> "
        cycle = cycle next_node
      } else if (state[next_node] == 0) {
        visit(next_node)
      }
    }
    depth--; state[node] = 2
  }
  BEGIN {
    read_rows()
    for (i = 1; i <= table_bad_count; i++) bad[++bad_count] = table_bad[i]
    n = split(ENVIRON["SOURCE_FOLDERS"], dirs, "\n")
    for (i = 1; i <= n; i++)
      if (dirs[i] != "" && !(dirs[i] in known))
        bad[++bad_count] = src "/" dirs[i] ": folder " dirs[i] " holds sources but has no row in the layers table"
    for (i = 1; i <= count; i++) add_top(top(order[i]))
  }
  NF == 3 {
    from = folder($1); to = folder($3)
    if (from == "" || to == "" || from == to) next
    uses[from, to] = 1
    if (top(from) != top(to)) {
      add_top(top(from)); add_top(top(to)); top_uses[top(from), top(to)] = 1
    }
    if (!(from in known)) {
      bad[++bad_count] = src "/" $1 ":" $2 ": folder " from " has no row in the layers table"
    } else if (!((from, to) in allowed)) {
      bad[++bad_count] = src "/" $1 ":" $2 ": " from " includes " to " (" $3 ")"
    }
  }
  END {
    print_uses("Layers of " src ", bottom to top (folder: the folders it includes):")
    print_top_uses("Top folders of " src " (folder: the top folders it includes):")
    for (i = 1; i <= top_count && cycle == ""; i++)
      if (state[top_order[i]] == 0) visit(top_order[i])
    if (cycle != "") bad[++bad_count] = src ": the top folders include each other in a cycle: " cycle
    report("include(s), row(s) or cycle(s)")
  }' || status=1

if [ -z "$objects_dir" ]; then
  echo "Links: not checked (no --build DIR given)"
  exit "$status"
fi

# Every global symbol of every object of the library and of the host
# doubles, demangled:
#   source path under src<TAB>nm type<TAB>symbol
# An object whose source is gone (a file moved or removed since the build)
# is left out.
src_abs=$(cd "$src" && pwd)
symbols=$(cd "$objects_dir" &&
          find velqara_objs.dir/src $( [ -d velqara_host.dir/src ] && echo velqara_host.dir/src) \
            -name '*.o' | sort |
          while read -r object; do
            source=${object#*.dir/src/}
            [ ! -f "$src_abs/${source%.o}" ] || printf '%s\0' "$object"
          done | xargs -0 -r nm -A -P |
          awk '{ file = $1; sub(/:$/, "", file); sub(/^[^\/]*\.dir\/src\//, "", file); sub(/\.o$/, "", file)
                 printf "%s\t%s\t%s\n", file, $3, $2 }' | c++filt)
[ -n "$symbols" ] || { echo "check-layers.sh: option --build: no objects under $objects_dir" >&2; exit 2; }

printf '%s\n' "$symbols" | awk -F'\t' -v objects="$objects_dir" "$rows_awk"'
  function read_links(   n, i, j, m, rows, arrow, rest, froms) {
    n = split(ENVIRON["LINKS"], rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] ~ /^[[:space:]]*(#|$)/) continue
      arrow = index(rows[i], "->"); rest = substr(rows[i], arrow + 2)
      m = split(substr(rows[i], 1, arrow - 1), froms, " ")
      link_count++
      for (j = 1; j <= m; j++) link_from[link_count, froms[j]] = 1
      link_to[link_count] = trim(substr(rest, 1, index(rest, ":") - 1))
      link_symbols[link_count] = "^(" trim(substr(rest, index(rest, ":") + 1)) ")$"
    }
  }
  function listed(from, to, symbol,   k) {
    for (k = 1; k <= link_count; k++)
      if ((k, from) in link_from && link_to[k] == to && symbol ~ link_symbols[k]) return 1
    return 0
  }
  BEGIN { read_rows(); read_links() }
  $2 == "U" { wanted[++wanted_count] = $3; wanted_by[wanted_count] = $1; next }
  $2 ~ /^[TDBRVWGSCui]$/ {
    f = folder($1)
    if (!(($3, f) in defined)) { defined[$3, f] = 1; defined_in[$3] = defined_in[$3] " " f }
  }
  END {
    for (i = 1; i <= wanted_count; i++) {
      symbol = wanted[i]
      if (!(symbol in defined_in)) continue  # a system library
      from = folder(wanted_by[i])
      m = split(defined_in[symbol], targets, " "); ok = 0
      for (j = 1; j <= m && !ok; j++)
        if ((from, targets[j]) in allowed) ok = 1
      for (j = 1; j <= m && !ok; j++)
        if (listed(from, targets[j], symbol)) { ok = 1; uses[from, targets[j]] = 1 }
      if (!ok) {
        bad[++bad_count] = wanted_by[i] ".o: " from " links to " targets[1] " (" symbol ")"
        continue
      }
      for (j = 1; j <= m; j++)
        if (targets[j] != from && (from, targets[j]) in allowed) uses[from, targets[j]] = 1
    }
    print_uses("Links of the objects under " objects ", bottom to top (folder: the folders its objects take symbols from):")
    report("link(s)")
  }' || status=1
exit "$status"
