#!/usr/bin/env bash
# The installed library as a user's CMake project finds it: the source tree
# is configured without the tests and with GoogleTest out of reach
# (-DVELQARA_TESTS=OFF, find_package(GTest) disabled; Release, the default
# type), the library is installed stripped into a private prefix, and a
# project outside the tree links it through find_package(velqara) and
# runs; the same program built with pkg-config's flags runs with the
# prefix's rpath or LD_LIBRARY_PATH, and without either the loader does not
# find the library. The prefix holds the library with its SONAME link,
# velqara.h, velqara.pc and the CMake package beside it.
#
#   tests/tools/install_test.sh SOURCE_DIR [BUILD_DIR]
#
# With BUILD_DIR (a build of the same tree, the library built), that
# build's library is what is installed; without it, the library is built
# in the configuration without the tests, and installed from there.
#
# Skips (exit 77) when cmake or ninja is missing. A compiler cache
# (ccache) is used when installed. Optimisation is left out to keep the
# build short: the test is about what is installed and how it is found.
set -euo pipefail

source_dir=$(cd "${1:?usage: install_test.sh SOURCE_DIR [BUILD_DIR]}" && pwd)
built=${2:-}
for tool in cmake ninja cc c++; do
  if ! command -v "$tool" >/dev/null; then
    echo "install_test: SKIPPED: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velqara-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install_test: FAILED: $*" >&2
  exit 1
}

flags=(-G Ninja -DVELQARA_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
       -DCMAKE_C_FLAGS_RELEASE=-O0 -DCMAKE_CXX_FLAGS_RELEASE=-O0)
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4

cmake -S "$source_dir" -B "$work/build" "${flags[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "the build without tests cannot be configured"; }
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$work/build/CMakeCache.txt" ||
  fail "the default build type is not Release"
if [ -z "$built" ]; then
  cmake --build "$work/build" --target velqara -j "$jobs" >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log"; fail "the library does not build"; }
  built=$work/build
fi
cmake --install "$built" --prefix "$work/prefix" --strip >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the library does not install"; }

# What the prefix holds.
libdir=$(find "$work/prefix" -name 'libvelqara.so.*.*' -printf '%h\n' | head -n 1)
[ -n "$libdir" ] || fail "no libvelqara.so.VERSION installed"
for file in "$libdir/libvelqara.so" "$libdir/libvelqara.so.2" \
            "$work/prefix/include/velqara.h" "$libdir/pkgconfig/velqara.pc" \
            "$libdir/cmake/velqara/velqaraConfig.cmake" \
            "$libdir/cmake/velqara/velqaraConfigVersion.cmake" \
            "$libdir/cmake/velqara/velqaraTargets.cmake"; do
  [ -e "$file" ] || fail "${file#"$work/prefix/"} is not installed"
done
if command -v readelf >/dev/null && readelf -S "$libdir"/libvelqara.so.*.* | grep '\.debug_info' > /dev/null; then
  fail "the installed library keeps its debug information (not stripped)"
fi

# A project of the user's, outside the tree.
mkdir "$work/user"
cat >"$work/user/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(velqara_user LANGUAGES C)
find_package(velqara 2.2 REQUIRED)
add_executable(user main.c)
target_link_libraries(user PRIVATE velqara::velqara)
EOF
cat >"$work/user/main.c" <<'EOF'
#include <stdio.h>
#include <string.h>
#include <velqara.h>
int main(void) {
  char version[8];
  if (VelqGetVersao(version) != VELQ_OK || strcmp(version, VELQARA_VERSION) != 0) return 1;
  if (VelqGetVersao(NULL) != VELQ_ERR_PARAMETER) return 1;
  printf("velqara %s (%d)\n", version, VELQARA_VERSION_NUMBER);
  return 0;
}
EOF
cmake -S "$work/user" -B "$work/user/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  >"$work/user.log" 2>&1 || { cat "$work/user.log"; fail "find_package(velqara) fails"; }
cmake --build "$work/user/build" >>"$work/user.log" 2>&1 ||
  { cat "$work/user.log"; fail "the user's program does not build with velqara::velqara"; }
version=$(grep -o '"[0-9.]*"' <(grep '^#define VELQARA_VERSION ' "$source_dir/include/velqara.h") |
  tr -d '"')
out=$("$work/user/build/user") || fail "the user's program does not run"
[ "$out" = "velqara $version ($(grep '^#define VELQARA_VERSION_NUMBER' \
  "$source_dir/include/velqara.h" | awk '{print $3}'))" ] ||
  fail "the user's program printed: $out"
# A version the package does not give is refused.
sed -i 's/find_package(velqara 2.2 REQUIRED)/find_package(velqara 3 REQUIRED)/' \
  "$work/user/CMakeLists.txt"
if cmake -S "$work/user" -B "$work/user/build3" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null 2>&1; then
  fail "find_package(velqara 3) accepted version $version"
fi
# The same program through pkg-config, as docs/library.md builds it: it runs
# with the rpath of the prefix's library folder, or with LD_LIBRARY_PATH;
# without either the loader does not find the library in the prefix.
if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  pc_libdir=$(pkg-config --variable=libdir velqara)
  [ "$pc_libdir" = "$libdir" ] || fail "velqara.pc names $pc_libdir, the library is in $libdir"
  # shellcheck disable=SC2046 # pkg-config's words are separate flags
  cc "$work/user/main.c" -o "$work/user/with_rpath" $(pkg-config --cflags --libs velqara) \
    -Wl,-rpath,"$pc_libdir" >"$work/pc.log" 2>&1 || { cat "$work/pc.log"; fail "pkg-config's flags do not link"; }
  # shellcheck disable=SC2046
  cc "$work/user/main.c" -o "$work/user/plain" $(pkg-config --cflags --libs velqara) \
    >>"$work/pc.log" 2>&1 || { cat "$work/pc.log"; fail "pkg-config's flags do not link"; }
  [ "$("$work/user/with_rpath")" = "$out" ] || fail "the program linked with the rpath does not run"
  [ "$(LD_LIBRARY_PATH="$libdir" "$work/user/plain")" = "$out" ] ||
    fail "the program does not run with LD_LIBRARY_PATH"
  # (Unless the system's folders hold a library of that name already.)
  if ! ldconfig -p 2>/dev/null | grep -q 'libvelqara\.so\.2 '; then
    if "$work/user/plain" >/dev/null 2>"$work/plain.err"; then
      fail "a program without rpath found the library in $work/prefix"
    fi
    grep -q "libvelqara.so.2: cannot open shared object file" "$work/plain.err" ||
      fail "the loader said: $(cat "$work/plain.err")"
  fi
fi
echo "install_test: $out, found by find_package and by pkg-config from a stripped install without the tests"
