#!/usr/bin/env bash
# Installs, with apt-get, what the 32-bit (i386) build and its emulated test
# run need on an x86_64 Debian machine: the i386 architecture in dpkg, the
# multilib compilers, the :i386 development packages of the libraries, and
# qemu-i386. Quiet and quick when everything is already there.
set -euo pipefail

packages=(gcc-multilib g++-multilib qemu-user
          libsqlite3-dev:i386 libssl-dev:i386 zlib1g-dev:i386
          libgtest-dev:i386 libgmock-dev:i386)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

new_arch=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  new_arch=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ $new_arch -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
[ ${#missing[@]} -eq 0 ] || \
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
