#!/usr/bin/env bash
# The long-function check on a planted folder: a function one line over the
# limit is named with its length and fails the check, one at the limit and
# a long table of data pass; -n moves the limit; wrong arguments are refused
# with the option and the reason, before anything is read.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check="$root/tools/long-functions.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A function of `lines` lines (its first line to its closing brace).
function_of() {
  local name=$1 lines=$2
  echo "int $name(int x) {"
  for ((i = 0; i < lines - 3; ++i)); do echo "  x += $i;"; done
  echo "  return x;"
  echo "}"
}

mkdir -p "$work/src/a"
function_of AtLimit 150 > "$work/src/a/at_limit.cc"
{
  echo "const int kTable[] = {"
  for ((i = 0; i < 300; ++i)); do echo "  $i,"; done
  echo "};"
} > "$work/src/a/table.cc"
bash "$check" "$work/src" >/dev/null || fail "a function of 150 lines or a table failed the check"

function_of OverLimit 151 > "$work/src/a/over_limit.cc"
if out=$(bash "$check" "$work/src" 2>/dev/null); then
  fail "a function of 151 lines passed the check"
elif [ "$out" != "151 $work/src/a/over_limit.cc:1 OverLimit" ]; then
  fail "expected the 151-line function named, got: $out"
fi
bash "$check" -n 151 "$work/src" >/dev/null || fail "-n 151 still refused a function of 151 lines"
out=$(bash "$check" -n 149 "$work/src" 2>/dev/null || true)
[ "$(echo "$out" | wc -l)" -eq 2 ] || fail "-n 149 should name both functions, got: $out"

# Arguments: help on stdout with 0; errors name the option and exit 2.
bash "$check" --help | grep -q '^usage: ' || fail "--help does not print the usage"
for args in "-n 0" "-n x" "-n" "--bogus" "$work/none" "$work/src $work/src"; do
  # shellcheck disable=SC2086
  if bash "$check" $args >/dev/null 2>"$work/err"; then
    fail "arguments '$args' were accepted"
  else
    status=$?
    [ "$status" -eq 2 ] || fail "arguments '$args' gave $status, not 2"
    grep -q '^long-functions.sh: ' "$work/err" || fail "arguments '$args' gave no reason"
  fi
done

[ "$failures" -eq 0 ] && echo "long-function check: all cases hold"
exit "$failures"
