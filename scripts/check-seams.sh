#!/usr/bin/env bash
# Fails where the product, built as the demo builds it (the options of scripts/demo.sh: no tests),
# reads a test seam: a variable KS6_... that the tests set in the environment of the programs they
# start. The product names no such variable of its own, so each quoted name "KS6_..." in one of its
# sources is a seam's; the source is run through the preprocessor with its compile command from the
# demo's configuration, and the name must not come out of it (only a build with the tests compiles
# the code that reads it). Only configures, never builds.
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

python3 - "$build/compile_commands.json" <<'EOF'
import json, re, shlex, subprocess, sys

seam = re.compile(r'"(KS6_[A-Z0-9_]+)"')
status = 0
for entry in json.load(open(sys.argv[1])):
    try:
        with open(entry["file"], encoding="utf-8", errors="replace") as source:
            names = sorted(set(seam.findall(source.read())))
    except OSError:
        continue
    if not names:
        continue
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
    run = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        print(f"check-seams.sh: {entry['file']}: cannot preprocess it", file=sys.stderr)
        status = 2
        continue
    for name in names:
        if f'"{name}"' in run.stdout:
            print(f"{entry['file']}: the product reads the test seam {name}: only a build with the tests may",
                  file=sys.stderr)
            status = max(status, 1)
sys.exit(status)
EOF
