# The sanitizer build, sourced by tools/test.sh --sanitize and tools/fuzz.sh:
# one clang configuration in build-asan/ that both use, so that CI makes it
# once. Every object carries AddressSanitizer and UndefinedBehaviorSanitizer,
# the library's also the fuzzer's coverage hooks (only the fuzz targets link
# the fuzzer's driver), and is compiled with clang's thread-safety analysis
# as an error; it holds every target: the library, the tools' programs, the
# tests, the benchmarks and the fuzz targets (each suite's test files
# compiled as one source). Optimised a little (-O1, as the sanitizers
# advise), with the assertions of a debug build.
#
# Defines sanitizer_build (the folder) and configure_sanitizer_build, which
# installs what is missing and configures the folder.

sanitizer_build=build-asan

configure_sanitizer_build() {
  # clang, its runtime libraries (libFuzzer and the sanitizers) and its
  # linker, which links the instrumented programs in a third of the time.
  bash tools/install-deps.sh libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev lld-14
  # CI builds with line tables only (enough for the reports): quicker.
  local debug="-O1 -g"
  [ -z "${CI:-}" ] || debug="-O1 -g1"
  local flags=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
               -DCMAKE_BUILD_TYPE=Debug -DVELQARA_TESTS=ON -DVELQARA_TEST_PCH=ON
               -DVELQARA_TEST_UNITY=ON
               -DVELQARA_SANITIZE=ON -DVELQARA_FUZZ=ON -DVELQARA_THREAD_SAFETY=ON
               -DCMAKE_C_FLAGS_DEBUG="$debug" -DCMAKE_CXX_FLAGS_DEBUG="$debug"
               -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
  cmake -S . -B "$sanitizer_build" -G Ninja "${flags[@]}" >/dev/null
}
