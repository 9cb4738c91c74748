#!/usr/bin/env bash
# The library on a sample, as a new user first runs it: installs what is
# missing (apt-get), builds the library and its tools, makes a sample of two
# business days and runs every exported report on it, listing each call's
# code and the files it wrote. Fails when any call fails.
#   tools/demo.sh [OUT_DIR]    (default: a new folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
# A new build folder leaves the tests out, so the demo needs no GoogleTest;
# one that tools/test.sh made keeps them.
options=()
[ -f build/CMakeCache.txt ] || options+=(-DVELQARA_TESTS=OFF)
cmake -S . -B build -G Ninja "${options[@]}" >/dev/null
cmake --build build --target velqara-sample velqara-demo

out=${1:-$(mktemp -d "${TMPDIR:-/tmp}/velqara-demo.XXXXXX")}
mkdir -p "$out"
build/tools/sample/velqara-sample "$out/sample" --days 2
build/tools/demo/velqara-demo "$out/sample" "$out/reports"
