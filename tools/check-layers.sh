#!/usr/bin/env bash
# Holds the one-way layers of src/: each folder includes only the folders its
# row below allows. Prints the folders in order with the folders each one
# includes, then every include that breaks the table as
#   FILE:LINE: FOLDER includes TARGET (PATH)
# and fails when there is one.
#   tools/check-layers.sh [SRC_DIR]    (default: src of this tree)
#
# A subfolder belongs to its parent folder (src/storage/printer_journal is
# `storage`), except the rows that name a subfolder themselves:
# src/platform/host is its own layer, which nothing under src/ but itself may
# include; src/printer/barcode (the barcode encoders) its own below the
# engine, which draws with them; src/printer/engine (the thermal print engine
# and its glyph sets) its own below the printer, whose devices share its
# message codes; and src/journal_readers/volume (the readers of the printer's
# journal volume) a layer above journal_readers that the report road does not
# reach.
set -euo pipefail
cd "$(dirname "$0")/.."
src=${1:-src}

# The allowed include matrix, bottom to top: a folder may include itself and
# the folders on its row. Add a row for a new folder.
layers='
foundation    :
platform      : foundation
platform/host : foundation platform
modes         : foundation platform
printer/barcode : foundation
printer/engine : foundation platform printer/barcode
printer       : foundation platform modes printer/barcode printer/engine
storage       : foundation platform modes
fiscaldata    : foundation platform modes storage
cfe           : foundation platform modes storage fiscaldata
commands      : foundation platform modes printer storage fiscaldata cfe
journal_readers : foundation platform modes printer storage fiscaldata cfe commands
journal_readers/volume : foundation platform modes printer storage fiscaldata cfe commands journal_readers
fiscal        : foundation platform modes printer storage fiscaldata cfe commands journal_readers journal_readers/volume
documents     : foundation platform modes printer storage fiscaldata cfe commands journal_readers journal_readers/volume fiscal
firmware      : foundation platform modes printer/engine printer storage fiscaldata cfe commands journal_readers journal_readers/volume fiscal documents
replay        : foundation platform modes printer storage fiscaldata cfe commands journal_readers fiscal documents
reports       : foundation platform modes printer storage fiscaldata cfe commands journal_readers fiscal documents replay
'

# Subfolders that a folder must not include although its row allows the
# parent: the report road (replay loop, loaders, reports) never reaches the
# printer's journal volume code, nor does the record decoding it shares with
# the printer's readers.
forbidden='
replay  : storage/printer_journal
reports : storage/printer_journal
journal_readers : storage/printer_journal
'

# Every quoted include of a header that lives under SRC_DIR:
#   file<TAB>line<TAB>included path
includes=$(cd "$src" && grep -rnE --include='*.h' --include='*.cc' --include='*.c' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
           sed -E 's|^\./||; s|^([^:]*):([0-9]+):[^"]*"([^"]*)".*|\1\t\2\t\3|' |
           while IFS=$'\t' read -r file line path; do
             [ -f "$path" ] && printf '%s\t%s\t%s\n' "$file" "$line" "$path"
           done || true)

printf '%s\n' "$includes" | awk -F'\t' -v layers="$layers" -v forbidden="$forbidden" -v src="$src" '
  function folder(path,   parts, n, k) {
    for (k = 1; k <= count; k++)
      if (order[k] ~ /\// && index(path, order[k] "/") == 1) return order[k]
    n = split(path, parts, "/")
    return n > 1 ? parts[1] : ""
  }
  BEGIN {
    n = split(layers, rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] !~ /:/) continue
      split(rows[i], halves, ":")
      name = halves[1]; gsub(/[[:space:]]/, "", name)
      order[++count] = name; known[name] = 1
      m = split(halves[2], allowed_list, " ")
      for (j = 1; j <= m; j++) allowed[name, allowed_list[j]] = 1
      allowed[name, name] = 1
    }
    n = split(forbidden, rows, "\n")
    for (i = 1; i <= n; i++) {
      if (rows[i] !~ /:/) continue
      split(rows[i], halves, ":")
      name = halves[1]; gsub(/[[:space:]]/, "", name)
      target = halves[2]; gsub(/[[:space:]]/, "", target)
      banned_from[++banned_count] = name; banned_to[banned_count] = target
    }
  }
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
    print "Layers of " src ", bottom to top (folder: the folders it includes):"
    for (i = 1; i <= count; i++) {
      line = ""
      for (j = 1; j <= count; j++)
        if ((order[i], order[j]) in uses) line = line " " order[j]
      printf "  %-14s:%s\n", order[i], line
    }
    for (i = 1; i <= bad_count; i++) print bad[i] > "/dev/stderr"
    if (bad_count > 0) {
      printf "%d include(s) break the layers\n", bad_count > "/dev/stderr"
      exit 1
    }
  }'
