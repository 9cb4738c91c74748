#!/usr/bin/env bash
# The library on a sample, as a new user first runs it: installs what is
# missing (apt-get), builds the library and its tools, makes a sample of two
# business days and runs every exported report on it, listing each call's
# code and the files it wrote. Fails when any call fails.
#   tools/demo.sh [OUT_DIR]    (default: a new folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target velqara-sample velqara-demo

out=${1:-$(mktemp -d "${TMPDIR:-/tmp}/velqara-demo.XXXXXX")}
mkdir -p "$out"
build/tools/sample/velqara-sample "$out/sample" --days 2
build/tools/demo/velqara-demo "$out/sample" "$out/reports"
