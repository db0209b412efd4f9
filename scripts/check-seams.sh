#!/usr/bin/env bash
# Fails where the product, built as the demo builds it (the options of scripts/demo.sh: no tests),
# reads a test seam: a variable KS6_... that the tests set in the environment of the programs they
# start. The product names no such variable of its own, so each quoted name "KS6_..." in its sources
# is a seam's. Every source of the demo's configuration is run through the preprocessor with its
# compile command, and no such name may come out of a file of the source tree, the source itself or
# a header it includes (only a build with the tests compiles the code that reads it); the file is
# the one the preprocessor's line markers name. Configures and generates sources, never compiles.
# Runs as many preprocessors at once as the build runs jobs (CMAKE_BUILD_PARALLEL_LEVEL, else one a
# processor, as nproc counts them: those of the processor set it may run on).
# Usage: scripts/check-seams.sh [source root [build folder]]
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${1:-"$scripts/.."}" && pwd)
build=${2:-"$root/build/seams"}

# The demo's configure line: cmake -S . -B build/release OPTIONS
read -ra options < <(sed -nE 's|^cmake -S \. -B build/release (.+)$|\1|p' "$scripts/demo.sh")
if ((${#options[@]} == 0)); then
  echo "check-seams.sh: scripts/demo.sh configures no build/release" >&2
  exit 2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S "$root" -B "$build" "${options[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$log" 2>&1; then
  cat "$log" >&2
  echo "check-seams.sh: cannot configure $root as the demo does" >&2
  exit 2
fi
# The sources the build generates (the outputs of its custom commands, not its utility targets), so
# that every source preprocesses. Their commands run alone: ninja would compile what the target they
# belong to waits for first.
if [[ ! -f "$build/build.ninja" ]]; then
  echo "check-seams.sh: the demo's build is no Ninja build" >&2
  exit 2
fi
ninja=$(sed -nE 's|^CMAKE_MAKE_PROGRAM:[A-Z]+=(.+)$|\1|p' "$build/CMakeCache.txt")
targets=$(cd "$build" && "${ninja:-ninja}" -t targets rule CUSTOM_COMMAND)
mapfile -t generated < <(grep -v -e '\.util$' -e '^$' <<<"$targets")
if ((${#generated[@]})); then
  commands=$(cd "$build" && "${ninja:-ninja}" -t commands -s "${generated[@]}")
  if ! (cd "$build" && bash -ec "$commands") >"$log" 2>&1; then
    cat "$log" >&2
    echo "check-seams.sh: cannot generate the build's sources" >&2
    exit 2
  fi
fi

python3 - "$build/compile_commands.json" "$root" "$build" "$(nproc)" <<'EOF'
import concurrent.futures, functools, json, os, re, shlex, subprocess, sys

# A line marker of the preprocessor's output (# <line> "<file>" <flags>), or a quoted seam.
token = re.compile(rb'^# \d+ "((?:[^"\\]|\\.)*)".*$|"(KS6_[A-Z0-9_]+)"', re.MULTILINE)
root = os.path.realpath(sys.argv[2])
build = os.path.realpath(sys.argv[3])


@functools.lru_cache(maxsize=None)
def own(path):
    """Whether the file is one of the source tree's, not the system's or the build's."""
    real = os.path.realpath(path)
    return real.startswith(root + os.sep) and not real.startswith(build + os.sep)


def preprocess(entry):
    """The entry's readings of a seam as (file, name), or None and the preprocessor's complaint."""
    # The compile command, preprocessing only: no object file, no dependency file.
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    command, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-MD", "-MMD"):
            command.append("-E" if word == "-c" else word)
    run = subprocess.run(command, cwd=entry["directory"], capture_output=True)
    if run.returncode != 0:
        return None, run.stderr.decode(errors="replace")
    readings = set()
    if b'"KS6_' not in run.stdout:
        return readings, ""
    current = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    ours = own(current)
    for match in token.finditer(run.stdout):
        if match.group(1) is not None:
            name = os.fsdecode(re.sub(rb"\\(.)", rb"\1", match.group(1)))
            current = os.path.normpath(os.path.join(entry["directory"], name))
            ours = own(current)
        elif ours:
            readings.add((current, match.group(2).decode()))
    return readings, ""


def jobs():
    """The build's job limit, as scripts/test.sh takes it; where none is given, the processors as nproc
    counts them."""
    level = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "")
    return int(level) if level.isascii() and level.isdigit() and int(level) > 0 else int(sys.argv[4])


entries = json.load(open(sys.argv[1]))
status, readings = 0, set()
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs()) as pool:
    for entry, (found, errors) in zip(entries, pool.map(preprocess, entries)):
        if found is None:
            sys.stderr.write(errors)
            print(f"check-seams.sh: {entry['file']}: cannot preprocess it", file=sys.stderr)
            status = 2
        else:
            readings |= found
for file, name in sorted(readings):
    print(f"{file}: the product reads the test seam {name}: only a build with the tests may", file=sys.stderr)
    status = max(status, 1)
sys.exit(status)
EOF
