#!/usr/bin/env bash
# Clang's thread-safety analysis over every source of src/: each file is
# compiled for syntax only (no code is made, so it is quick) with
# -Wthread-safety as an error, against the flags of a clang configuration
# in build-tsa/. Fails on the first file the analysis rejects. The locks
# and what they guard are annotated with foundation/thread_annotations.h.
# CI makes the same check inside its fuzz build (-DVELQARA_THREAD_SAFETY=ON,
# tools/fuzz.sh), which compiles every source of src/ with clang anyway.
#
#   tools/thread-safety.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh clang-14

build=build-tsa
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

nproc=${VELQARA_JOBS:-$(nproc 2>/dev/null || echo 2)}  # VELQARA_JOBS=N: at most N at a time
jobs=$(( nproc < 4 ? nproc : 4 ))
# One line per source of src/: its directory and its command, without the
# output file.
python3 - "$build/compile_commands.json" "$PWD/src/" >"$build/tsa-commands" <<'PY'
import json, shlex, sys
root = sys.argv[2]
for entry in json.load(open(sys.argv[1])):
    if not entry["file"].startswith(root):
        continue
    args = shlex.split(entry["command"])
    if "-o" in args:
        i = args.index("-o")
        del args[i:i + 2]
    args += ["-fsyntax-only", "-Wthread-safety", "-Werror=thread-safety"]
    print(entry["directory"] + "\t" + shlex.join(args))
PY
count=$(wc -l <"$build/tsa-commands")
tr '\n' '\0' <"$build/tsa-commands" |
  xargs -0 -P "$jobs" -I{} bash -c 'cd "${1%%	*}" && eval "${1#*	}"' _ {}
echo "thread-safety: $count sources of src/ clean"
