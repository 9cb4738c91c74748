#!/usr/bin/env bash
# Compiles every test file of the suites on its own, for syntax only, with
# the commands of a configuration that compiles one object per test file, as
# the build outside CI does (bash tools/test.sh): a build that compiles each
# suite's test files as one source (VELQARA_TEST_UNITY: every build CI makes)
# cannot see a test file that compiles only after another of its suite (an
# include, a `using` or a name the other gave it). Fails naming each test
# file that does not compile on its own, with the compiler's messages, and
# each using-directive at a test file's own scope (in a suite compiled as one
# source it reaches the later test files of the suite).
#
# GoogleTest's header, which every test file includes, is precompiled once
# and read first, which saves most of the time. Where reading it first could
# hide a missing include, the check makes up for it: a project header that
# a test file includes before GoogleTest's is checked the same way on its
# own (through a source that includes only it), unless a source of the build
# opens with its include (the build compiles that source, so the header
# compiles alone); a test file with anything but includes before its include
# of GoogleTest's header, or without one of its own, is compiled without
# the precompiled header, exactly as its command says.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash tools/test-files-alone.sh [--jobs N] [BUILD]

Compiles for syntax only, each on its own, every test file (tests/**/*_test.cc,
the fuzz targets aside) of BUILD/compile_commands.json: the commands of a
configuration with the tests that compiles one object per test file
(-DVELQARA_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON, without
-DVELQARA_TEST_UNITY=ON); nothing needs to be built. Without BUILD, configures
one in build-alone/ (clang-14, as the sanitizer build; installs what is
missing) and checks it. Also fails on a using-directive at a test file's own
scope. Prints one line when every test file compiles on its own; otherwise
the compiler's messages, then the files that do not.
  --jobs N   N compilers at a time (default VELQARA_JOBS, or the processors)
  --help     this text
Exit status: 0 every test file compiles on its own; 1 one does not, or has
such a directive; 2 wrong arguments, or BUILD lists no test file (a
configuration without the tests, or one that compiles a suite's test files
as one source).
EOF
}

build=""
jobs=${VELQARA_JOBS:-$(nproc 2>/dev/null || echo 2)}
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --jobs)
      [ $# -ge 2 ] || { echo "test-files-alone.sh: option --jobs needs a number" >&2; exit 2; }
      jobs=$2; shift 2 ;;
    -*) echo "test-files-alone.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      [ -z "$build" ] || { echo "test-files-alone.sh: one build folder at most ($build and $1 given)" >&2; exit 2; }
      build=$1; shift ;;
  esac
done
case "$jobs" in
  ''|*[!0-9]*|0) echo "test-files-alone.sh: option --jobs: '$jobs' is not a whole number above 0" >&2; exit 2 ;;
esac
if [ -z "$build" ]; then
  cd "$(dirname "$0")/.."
  bash tools/install-deps.sh libgtest-dev libgmock-dev clang-14 python3
  build="build-alone"
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELQARA_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQARA_TEST_UNITY=OFF \
    -DVELQARA_TEST_PCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
[ -f "$build/compile_commands.json" ] || {
  echo "test-files-alone.sh: $build/compile_commands.json: no such file (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$build/compile_commands.json" "$jobs" "$work" <<'PY'
import collections, concurrent.futures, json, os, re, shlex, subprocess, sys

commands_file, jobs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')
GTEST = "gtest/gtest.h"


def is_test_file(path):
    below = os.sep + "tests" + os.sep
    if not path.endswith("_test.cc") or below not in path:
        return False
    return not path.rsplit(below, 1)[1].startswith("fuzz" + os.sep)


def flags_of(entry, source):
    """The compiler and its options, without the output and the source."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c" and os.path.normpath(os.path.join(entry["directory"], arg)) != source:
            kept.append(arg)
    return kept


def search_dirs(flags, directory):
    """The folders the options name for includes, in their order."""
    dirs, i = [], 0
    while i < len(flags):
        for option in ("-isystem", "-iquote", "-I"):
            if flags[i] == option and i + 1 < len(flags):
                dirs.append(flags[i + 1])
                i += 1
                break
            if flags[i].startswith(option) and flags[i] != option:
                dirs.append(flags[i][len(option):])
                break
        i += 1
    return [os.path.join(directory, d) for d in dirs]


def resolve(quoted, name, including, dirs):
    """The project header an include names, or None for one of the system's."""
    for d in ([os.path.dirname(including)] if quoted else []) + dirs:
        path = os.path.join(d, name)
        if os.path.isfile(path):
            return os.path.realpath(path)
    return None


def leading_includes(path):
    """The includes a file opens with, comments and blank lines aside, up to
    its first other line: (quoted, name) each."""
    includes, in_comment = [], False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            text = line.strip()
            if in_comment:
                in_comment = "*/" not in text
                continue
            if not text or text.startswith("//"):
                continue
            if text.startswith("/*"):
                in_comment = "*/" not in text
                continue
            match = INCLUDE.match(line)
            if not match:
                break
            includes.append((match.group(1) == '"', match.group(2)))
    return includes


def shown(path):
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


entries = json.load(open(commands_file))
tests, proven = [], set()
for entry in entries:
    source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    flags = flags_of(entry, source)
    dirs = search_dirs(flags, entry["directory"])
    if is_test_file(source):
        tests.append((source, flags, entry["directory"], dirs))
        continue
    # A C++ source that opens with a header's include shows, once built, that
    # the header compiles alone.
    includes = leading_includes(source) if source.endswith((".cc", ".cpp", ".cxx")) else []
    if includes:
        header = resolve(includes[0][0], includes[0][1], source, dirs)
        if header:
            proven.add(header)
if not tests:
    print("test-files-alone.sh: %s lists no test file (a configuration with the tests, "
          "one object per test file?)" % commands_file, file=sys.stderr)
    sys.exit(2)

# What to compile: (file, what it compiles, flags, folder, after GoogleTest's
# precompiled header). A header is compiled through a probe that includes it.
units, includers = [], collections.OrderedDict()


def plan(path, compiled, flags, directory, dirs):
    includes = leading_includes(path)
    names = [name for _, name in includes]
    quick = GTEST in names
    units.append((path, compiled, flags, directory, quick))
    for quoted, name in includes[:names.index(GTEST)] if quick else []:
        header = resolve(quoted, name, path, dirs)
        if not header or header in proven:
            continue
        if header not in includers:
            includers[header] = []
            probe = os.path.join(work, "header%d.cc" % len(includers))
            with open(probe, "w") as f:
                f.write('#include "%s"\n' % header)
            plan(header, probe, flags, directory, dirs)
        includers[header].append(path)


for source, flags, directory, dirs in tests:
    plan(source, source, flags, directory, dirs)


def run(command, directory):
    done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def precompile(flags, folder):
    """GoogleTest's header precompiled for these flags in folder: the header
    to read first (its precompiled form beside it), or None."""
    os.mkdir(folder)
    header = os.path.join(folder, "gtest_first.h")
    with open(header, "w") as f:
        f.write("#include <gtest/gtest.h>\n")
    _, version = run([flags[0], "--version"], folder)
    if "clang" in version:
        made, extra = header + ".pch", ["-fpch-instantiate-templates"]
    else:
        made, extra = header + ".gch", []
    status, _ = run(flags + extra + ["-x", "c++-header", header, "-o", made], folder)
    return header if status == 0 else None


def what(path):
    if path not in includers:
        return shown(path)
    return "%s (included before GoogleTest's header by %s)" % (
        shown(path), ", ".join(shown(p) for p in includers[path]))


failures = []  # (what, the compiler's messages)
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    groups = collections.OrderedDict()  # flags: their precompiled header
    for _, _, flags, _, quick in units:
        if quick and tuple(flags) not in groups:
            folder = os.path.join(work, "pch%d" % len(groups))
            groups[tuple(flags)] = pool.submit(precompile, flags, folder)
    pending = {}
    for path, compiled, flags, directory, quick in sorted(units, key=lambda u: u[4]):
        first = []
        # Where GoogleTest's header cannot be precompiled, its test files are
        # compiled as their commands say: slower, the same verdicts.
        if quick and groups[tuple(flags)].result():
            first = ["-include", groups[tuple(flags)].result()]
        command = flags + ["-fsyntax-only"] + first + [compiled]
        pending[pool.submit(run, command, directory)] = path
    for future in concurrent.futures.as_completed(pending):
        status, messages = future.result()
        if status != 0:
            failures.append((what(pending[future]), messages))
for name, messages in sorted(failures):
    print("test-files-alone: %s does not compile on its own:" % name)
    print(messages.rstrip())

# A using-directive at a test file's own scope reaches, in a build that
# compiles the suite as one source, every later test file of the suite.
directives = []
for source, _, _, _ in tests:
    with open(source, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("using namespace "):
                directives.append("%s:%d" % (shown(source), number))
                print("test-files-alone: %s: '%s' opens the namespace to the later test files "
                      "of the suite where it is compiled as one source" % (
                          directives[-1], line.strip()))

def counted(number, one, many):
    return "%d %s" % (number, one if number == 1 else many)


tested = "%s and %s they include before GoogleTest's" % (
    counted(len(tests), "test file", "test files"), counted(len(includers), "header", "headers"))
if failures or directives:
    print("test-files-alone: of %s, %s not compile on their own; %s at file scope:" % (
        tested, counted(len(failures), "does", "do"),
        counted(len(directives), "using-directive", "using-directives")), file=sys.stderr)
    for name in sorted(name for name, _ in failures) + directives:
        print("  " + name, file=sys.stderr)
    sys.exit(1)
print("test-files-alone: %s compile on their own" % tested)
PY
