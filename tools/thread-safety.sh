#!/usr/bin/env bash
# Clang's thread-safety analysis over every target: the library (src/), the
# host doubles, the input builders and the programs of tools/, the tests,
# the fuzz targets and the benchmarks. Each source is compiled for syntax
# only (no code is made, so it is quick) with -Wthread-safety and its beta
# checks (which hold the locks to the order their ACQUIRED_AFTER and
# ACQUIRED_BEFORE give, firmware/threads.h) as an error,
# against the flags of a clang configuration in build-tsa/ that holds every
# target. Fails when the analysis rejects a source, after naming each one
# it rejected. The locks and what they guard are annotated with
# foundation/thread_annotations.h; code that writes a model no other
# thread reaches says so with OwnModel (platform/services/firmware_services.h),
# and a test that drives the command areas alone with OwnCommandAreas
# (tests/commands/own_command_areas.h).
#
# A build configured with -DVELQARA_THREAD_SAFETY=ON (clang) makes the same
# check on every source it compiles: CI's fuzz build holds src/, the
# builders, the tests' doubles and fixtures and the fuzz targets to it, and
# this script the rest (tests tools bench).
#
#   tools/thread-safety.sh [PATH...]
#
# PATH: only the sources under these folders, or these files, of the tree
# (e.g. tests tools bench); every source by default.
set -euo pipefail
cd "$(dirname "$0")/.."

paths=()
for arg in "$@"; do
  case "$arg" in
    --help|-h) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "thread-safety.sh: unknown option $arg (see --help)" >&2; exit 2 ;;
  esac
  [ -e "$arg" ] || { echo "thread-safety.sh: $arg is no file or folder of the tree" >&2; exit 2; }
  paths+=("$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")")
done

bash tools/install-deps.sh clang-14 python3

build=build-tsa
# Tests and fuzz targets configured (nothing is built here): every target's
# sources and flags are in the compile commands.
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVELQARA_TESTS=ON -DVELQARA_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

nproc=${VELQARA_JOBS:-$(nproc 2>/dev/null || echo 2)}  # VELQARA_JOBS=N: at most N at a time
jobs=$(( nproc < 4 ? nproc : 4 ))
# One line per source: its directory and its command, without the output
# file; every source once (a source of two targets is analysed once).
python3 - "$build/compile_commands.json" "${paths[@]}" >"$build/tsa-commands" <<'PY'
import json, os, shlex, sys
wanted = [os.path.normpath(p) for p in sys.argv[2:]]
seen = set()
for entry in json.load(open(sys.argv[1])):
    source = os.path.normpath(entry["file"])
    if source in seen:
        continue
    if wanted and not any(source == w or source.startswith(w + os.sep) for w in wanted):
        continue
    seen.add(source)
    args = shlex.split(entry["command"])
    if "-o" in args:
        i = args.index("-o")
        del args[i:i + 2]
    args += ["-fsyntax-only", "-Wthread-safety", "-Wthread-safety-beta", "-Werror=thread-safety"]
    print(entry["directory"] + "\t" + source + "\t" + shlex.join(args))
PY
count=$(wc -l <"$build/tsa-commands")
failed="$PWD/$build/tsa-failed"
: >"$failed"
tr '\n' '\0' <"$build/tsa-commands" |
  xargs -0 -P "$jobs" -I{} bash -c '
    IFS="	" read -r dir source command <<<"$1"
    cd "$dir" && eval "$command" || echo "$source" >>"$2"' _ {} "$failed" || true
if [ -s "$failed" ]; then
  echo "thread-safety: the analysis rejects $(wc -l <"$failed") of $count sources:" >&2
  sort "$failed" >&2
  exit 1
fi
[ "$count" -gt 0 ] || { echo "thread-safety: no source under ${*}" >&2; exit 2; }
echo "thread-safety: $count sources clean"
