#!/usr/bin/env bash
# Installs, with apt-get, whatever this project needs to build the library,
# the sample generator and the demo that the machine lacks, and the further
# packages named as arguments (tools/test.sh names GoogleTest's, tools/fuzz.sh
# clang's too). Quiet and quick when everything is already there.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsqlite3-dev libssl-dev zlib1g-dev
          openssl sqlite3 "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
