#!/usr/bin/env bash
# Holds the one-way layers of src/: each folder includes only the folders its
# row below allows, and, given a build, its objects link only to objects of
# those folders (or through one of the few upward links listed below).
# Prints the folders in order with the folders each one includes, then every
# include that breaks the table as
#   FILE:LINE: FOLDER includes TARGET (PATH)
# and every link that breaks it as
#   SOURCE.o: FOLDER links to TARGET (SYMBOL)
# and fails when there is one.
#
# A subfolder belongs to its parent folder, except the rows that name a
# subfolder themselves (the longest row that prefixes a path names its
# folder); such a row may sit on another floor than its parent's:
#  - src/platform/{os,devices,services}: the platform's three floors (the
#    kernel; the device interfaces and the file systems on them; the
#    services); src/platform/host: the host doubles, which nothing under
#    src/ but themselves may include;
#  - src/printer/barcode and src/printer/engine, below the printer;
#  - src/journal (the journal's format and codec) low; src/journal/printer
#    (the printer's journal volume, its writer and search) above storage;
#    src/journal/readers (the record decoding the report road shares) above
#    the commands, and src/journal/readers/volume (the readers of the
#    printer's volume, which the report road does not reach) above it;
#  - src/modes (the mode record and the requests) low; src/modes/manager
#    (the mode manager) above the commands;
#  - src/firmware/live (the uploader, the logo buffer, the RTD wait): the
#    live road's services, below the fiscal steps and the documents that
#    read them.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: bash tools/check-layers.sh [--build DIR] [SRC_DIR]

Checks the one-way layers of SRC_DIR (default: src of this tree): every
quoted include of a header under SRC_DIR must reach the including file's own
folder or a folder its row allows.
  --build DIR  also check the links: every symbol that an object of the
               library or of the host doubles (DIR/CMakeFiles/velqara_objs.dir
               and velqara_host.dir) takes from another object must be
               defined in its own folder, a folder its row allows, or through
               one of the listed upward links (nm). Objects whose source is
               gone are left out. Without it the link check is skipped, and
               says so.
  --help       this text
  --version    the version
Exit status: 0 when the layers hold; 1 when an include or a link breaks them;
2 wrong arguments, or no library objects under DIR.
USAGE
}

build=
src=
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --version) echo "check-layers.sh 2"; exit 0 ;;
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
# the folders on its row. Add a row for a new folder.
layers='
foundation             :
protocol               :
platform/os            : foundation
platform/devices       : foundation platform/os
platform/services      : foundation platform/os platform/devices
platform/host          : foundation platform/os platform/devices platform/services
journal                : foundation protocol
modes                  : foundation protocol platform/os platform/devices platform/services
printer/barcode        : foundation
printer/engine         : foundation protocol platform/os platform/devices platform/services printer/barcode
printer                : foundation protocol platform/os platform/devices platform/services modes printer/barcode printer/engine
storage                : foundation protocol platform/os platform/devices platform/services journal modes
journal/printer        : foundation protocol platform/os platform/devices platform/services journal modes storage
fiscaldata             : foundation protocol platform/os platform/devices platform/services journal modes storage
cfe                    : foundation protocol platform/os platform/devices platform/services journal modes storage fiscaldata
commands               : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal/printer fiscaldata cfe
journal/readers        : foundation protocol platform/os platform/devices platform/services journal modes printer storage fiscaldata cfe commands
journal/readers/volume : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal/printer fiscaldata cfe commands journal/readers
modes/manager          : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal/printer fiscaldata cfe commands
firmware/live          : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal/printer fiscaldata cfe commands modes/manager
fiscal                 : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal/printer fiscaldata cfe commands journal/readers journal/readers/volume modes/manager firmware/live
documents              : foundation protocol platform/os platform/devices platform/services journal modes printer storage journal/printer fiscaldata cfe commands journal/readers journal/readers/volume modes/manager firmware/live fiscal
firmware               : foundation protocol platform/os platform/devices platform/services journal modes printer/engine printer storage journal/printer fiscaldata cfe commands journal/readers journal/readers/volume modes/manager firmware/live fiscal documents
replay                 : foundation protocol platform/os platform/devices platform/services journal modes printer storage fiscaldata cfe commands journal/readers fiscal documents
reports                : foundation protocol platform/os platform/devices platform/services journal modes printer storage fiscaldata cfe commands journal/readers fiscal documents replay
'

# Subfolders that a folder must not include although its row allows the
# parent (FOLDER : SUBFOLDER). None today: the printer's journal code, which
# the report road (replay loop, loaders, reports) and the record decoding it
# shares never reach, has a row of its own (journal/printer).
forbidden='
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
journal/readers/volume -> fiscal : (vtable|typeinfo|typeinfo name) for CmdErroRecuperandoDadosMFD
# The resources a command holds, declared with the commands
# (commands/command_resources.h, commands/fiscal_commands_release.h) and
# made by the folder that owns them: the physical dump of the fiscal memory
# and the retriever of the journal volume.
commands fiscal -> firmware : MF_PhysExport::.*
commands -> journal/readers/volume : ReleaseRetriever\(.*
'
export LAYERS=$layers FORBIDDEN=$forbidden LINKS=$links

# The rows, and the folder of a path under SRC_DIR, for both checks.
rows_awk='
  function folder(path,   parts, n, k, best) {
    best = ""
    for (k = 1; k <= count; k++)
      if (order[k] ~ /\// && index(path, order[k] "/") == 1 &&
          length(order[k]) > length(best)) best = order[k]
    if (best != "") return best
    n = split(path, parts, "/")
    return n > 1 ? parts[1] : ""
  }
  function trim(s) { gsub(/^[[:space:]]+|[[:space:]]+$/, "", s); return s }
  function read_rows(   n, i, j, m, rows, halves, name, allowed_list, target) {
    n = split(ENVIRON["LAYERS"], rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] !~ /:/) continue
      split(rows[i], halves, ":")
      name = trim(halves[1])
      order[++count] = name; known[name] = 1
      m = split(halves[2], allowed_list, " ")
      for (j = 1; j <= m; j++) allowed[name, allowed_list[j]] = 1
      allowed[name, name] = 1
    }
    n = split(ENVIRON["FORBIDDEN"], rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] !~ /:/) continue
      split(rows[i], halves, ":")
      banned_from[++banned_count] = trim(halves[1])
      banned_to[banned_count] = trim(halves[2])
    }
  }
  function print_uses(title, verb,   i, j, line) {
    print title
    for (i = 1; i <= count; i++) {
      line = ""
      for (j = 1; j <= count; j++)
        if ((order[i], order[j]) in uses) line = line " " order[j]
      printf "  %-14s:%s\n", order[i], line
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
  BEGIN { read_rows() }
  NF == 3 {
    from = folder($1); to = folder($3)
    for (k = 1; k <= banned_count; k++) {
      if (from == banned_from[k] && index($3, banned_to[k] "/") == 1) {
        bad[++bad_count] = src "/" $1 ":" $2 ": " from " includes " banned_to[k] " (" $3 ")"
      }
    }
    if (from == "" || to == "" || from == to) next
    uses[from, to] = 1
    if (!(from in known)) {
      bad[++bad_count] = src "/" $1 ":" $2 ": folder " from " has no row in the layers table"
    } else if (!((from, to) in allowed)) {
      bad[++bad_count] = src "/" $1 ":" $2 ": " from " includes " to " (" $3 ")"
    }
  }
  END {
    print_uses("Layers of " src ", bottom to top (folder: the folders it includes):")
    report("include(s)")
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
