#!/usr/bin/env bash
# The check that compiles each test file on its own (tools/test-files-alone.sh)
# on a planted tree: test files that compile only beside the others of their
# suite fail it, each named, and so does a using-directive at a test file's
# scope; a header included before GoogleTest's that misses an include fails
# though GoogleTest's header, read first, would give it what it misses; files
# that compile alone pass, with or without their own include of GoogleTest's
# header; a list without test files and wrong arguments are refused.
#   test_files_alone_test.sh [COMPILER]   (default c++)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
compiler=${1:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check="$root/tools/test-files-alone.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A suite of test files in $work/tree/tests/s, a library in $work/tree/src
# and the compile commands of a build with one object per test file.
tree=$work/tree
mkdir -p "$tree/tests/s" "$tree/src" "$tree/build"
cat >"$tree/tests/s/helper.h" <<'EOF'
#ifndef HELPER_H_
#define HELPER_H_
inline int Helper() { return 2; }
#endif
EOF
cat >"$tree/tests/s/fixture.h" <<'EOF'
#ifndef FIXTURE_H_
#define FIXTURE_H_
#include <gtest/gtest.h>
#endif
EOF
cat >"$tree/src/lib.h" <<'EOF'
#ifndef LIB_H_
#define LIB_H_
#include <string>
std::string Name();
#endif
EOF
printf '#include "lib.h"\nstd::string Name() { return "lib"; }\n' >"$tree/src/lib.cc"
# Compiles alone: its helper (checked alone, as it comes before GoogleTest's
# header) and GoogleTest's header are its own includes.
cat >"$tree/tests/s/a_test.cc" <<'EOF'
// The helper's test.
#include "helper.h"

#include <gtest/gtest.h>

TEST(A, Helper) { EXPECT_EQ(2, Helper()); }
EOF
# GoogleTest's header through a fixture's, and the library's header (which
# its source opens with) before GoogleTest's.
printf '#include "fixture.h"\nTEST(C, Fixture) { EXPECT_TRUE(true); }\n' >"$tree/tests/s/c_test.cc"
printf '#include "lib.h"\n\n#include "gtest/gtest.h"\nTEST(D, Name) { EXPECT_EQ("lib", Name()); }\n' \
  >"$tree/tests/s/d_test.cc"

commands() {  # commands FILE...: the compile commands of the files given
  local sep=""
  echo "["
  for file in "$@"; do
    printf '%s{"directory": "%s", "file": "%s", "command": "%s -std=c++17 -I%s -I%s -o %s.o -c %s"}\n' \
      "$sep" "$tree/build" "$file" "$compiler" "$tree/tests" "$tree/src" "$(basename "$file")" "$file"
    sep=","
  done
  echo "]"
}
commands "$tree/src/lib.cc" "$tree/tests/s/"{a,c,d}_test.cc >"$tree/build/compile_commands.json"
if ! out=$(bash "$check" --jobs 2 "$tree/build" 2>&1); then
  fail "test files that compile alone failed the check:"; echo "$out"
fi
echo "$out" | grep -qx "test-files-alone: 3 test files and 1 header they include before GoogleTest's compile on their own" ||
  { fail "the check's line on a clean suite:"; echo "$out"; }

# The faults: a test file that uses the helper without its include (the
# others of the suite include it), a header with no include of <string>
# before GoogleTest's header (which brings <string>), a using-directive at
# file scope, and a test file without any include of GoogleTest's header.
printf '#include <gtest/gtest.h>\nTEST(B, Helper) { EXPECT_EQ(2, Helper()); }\n' \
  >"$tree/tests/s/b_test.cc"
printf '#ifndef BARE_H_\n#define BARE_H_\ninline std::string Bare() { return "bare"; }\n#endif\n' \
  >"$tree/tests/s/bare.h"
printf '#include "bare.h"\n\n#include "gtest/gtest.h"\nTEST(E, Bare) { EXPECT_EQ("bare", Bare()); }\n' \
  >"$tree/tests/s/e_test.cc"
printf '#include <string>\n\n#include "gtest/gtest.h"\n\nusing namespace std;\nTEST(F, S) { EXPECT_EQ(1u, string("f").size()); }\n' \
  >"$tree/tests/s/f_test.cc"
printf '#include "helper.h"\nTEST(G, Helper) { EXPECT_EQ(2, Helper()); }\n' >"$tree/tests/s/g_test.cc"
commands "$tree/src/lib.cc" "$tree/tests/s/"{a,b,c,d,e,f,g}_test.cc >"$tree/build/compile_commands.json"
status=0
out=$(cd "$tree" && bash "$check" --jobs 2 build 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "the planted faults: status $status, expected 1"
summary=$(echo "$out" | sed -n '/^test-files-alone: of /,$p')
for named in tests/s/b_test.cc "tests/s/bare.h (included before GoogleTest's header by tests/s/e_test.cc)" \
             tests/s/f_test.cc:5 tests/s/g_test.cc; do
  echo "$summary" | grep -qxF "  $named" || fail "the check does not name $named"
done
for clean in a_test c_test d_test e_test; do
  echo "$summary" | grep -q "^  tests/s/$clean" && fail "the check names $clean, which compiles alone"
done
echo "$out" | grep -q "b_test.cc:2:.*Helper" ||
  fail "the compiler's message for b_test.cc is not shown"
echo "$summary" | grep -q "^test-files-alone: of 7 test files and 2 headers they include before GoogleTest's, 3 do not compile on their own; 1 using-directive at file scope:$" ||
  { fail "the summary of the planted faults:"; echo "$out"; }

# No test file listed (a build of each suite as one source), wrong arguments.
commands "$tree/src/lib.cc" >"$tree/build/compile_commands.json"
status=0
bash "$check" "$tree/build" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a list without test files: status $status, expected 2"
for args in "--jobs 0 $tree/build" "--jobs" "--frobnicate" "$work/none" "$tree/build $tree/build"; do
  status=0
  # shellcheck disable=SC2086 # the words of each case
  err=$(bash "$check" $args 2>&1 >/dev/null) || status=$?
  if [ "$status" -ne 2 ] || [ -z "$err" ]; then
    fail "arguments '$args': status $status, message '$err'"
  fi
done
bash "$check" --help | grep -q '^usage: ' || fail "--help prints no usage"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "test-files-alone check: all cases passed"
