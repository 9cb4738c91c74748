#!/usr/bin/env bash
# Lists every function of src/ longer than a limit, measured by ctags' line
# ranges (first line of the definition to its closing brace), and fails when
# there is one. Tables of data are not functions and are not counted.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash tools/long-functions.sh [-n LINES] [SRC_DIR]

Lists the functions of SRC_DIR (default: src of this tree) longer than LINES
lines (default 150), longest first, as
  LINES FILE:LINE NAME
measured by ctags from the definition's first line to its closing brace.
  -n LINES   the longest a function may be (a whole number above 0)
  --help     this text
  --version  the version
Exit status: 0 when no function is longer; 1 when one is; 2 wrong arguments
or ctags missing.
EOF
}

limit=150
src=
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --version) echo "long-functions.sh 1"; exit 0 ;;
    -n)
      [ $# -ge 2 ] || { echo "long-functions.sh: option -n needs a number of lines" >&2; exit 2; }
      limit=$2; shift 2 ;;
    -*) echo "long-functions.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      [ -z "$src" ] || { echo "long-functions.sh: one source folder at most ($src and $1 given)" >&2; exit 2; }
      src=$1; shift ;;
  esac
done
case "$limit" in
  ''|*[!0-9]*|0) echo "long-functions.sh: option -n: '$limit' is not a whole number above 0" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
src=${src:-src}
[ -d "$src" ] || { echo "long-functions.sh: $src: not a folder" >&2; exit 2; }
# Universal ctags: the line ranges (the end field) are its own.
find_ctags() {
  if command -v ctags-universal >/dev/null; then echo ctags-universal; return; fi
  if command -v ctags >/dev/null && ctags --version 2>/dev/null | grep -q Universal; then
    echo ctags
  fi
}
ctags=$(find_ctags)
if [ -z "$ctags" ]; then
  bash tools/install-deps.sh universal-ctags >&2 || true
  ctags=$(find_ctags)
fi
[ -n "$ctags" ] || { echo "long-functions.sh: universal ctags not found (package universal-ctags)" >&2; exit 2; }

# One line per function definition: name, file and its line and end fields.
long=$("$ctags" -R --languages=C,C++ --kinds-C=f --kinds-C++=f --fields=+ne -o - "$src" |
       awk -F'\t' -v limit="$limit" '
         { line = 0; end = 0
           for (i = 4; i <= NF; ++i) {
             if ($i ~ /^line:/) line = substr($i, 6)
             if ($i ~ /^end:/) end = substr($i, 5)
           }
           if (end > 0 && end - line + 1 > limit)
             printf "%d %s:%d %s\n", end - line + 1, $2, line, $1 }' |
       sort -k1,1nr -k2,2)
if [ -n "$long" ]; then
  echo "$long"
  echo "long-functions.sh: $(echo "$long" | wc -l) function(s) of $src over $limit lines" >&2
  exit 1
fi
