#!/usr/bin/env bash
# Runs the glyph-set generator twice and checks that both runs write the
# same files, and that they are the committed ones.
#   check_generated.sh GENERATOR FONT.ttf COMMITTED_DIR
set -euo pipefail
generator=$1 font=$2 committed=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/first" "$work/second"
"$generator" "$font" "$work/first"
"$generator" "$font" "$work/second"
diff -r "$work/first" "$work/second"
for file in "$work/first"/*; do
  if ! cmp -s "$file" "$committed/$(basename "$file")"; then
    echo "$(basename "$file") differs from the committed table: run tools/fonts/generate.sh" >&2
    exit 1
  fi
done
echo "$(ls "$work/first" | wc -l) files, identical in both runs and to the committed ones"
