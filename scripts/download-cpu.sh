#!/usr/bin/env bash
# Processor time qmhost spends on a download of 1000 tests from ks6sim on a pseudo-terminal at
# 115200 baud: the menu's module import, every marker taken, the import form cancelled once it
# shows the downloaded tests. Runs RUNS times (default 5) and prints each run and the median.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKS6_TESTS=OFF >/dev/null
cmake --build build/release >/dev/null

python3 - "$runs" <<'EOF'
import json, os, resource, shutil, statistics, subprocess, sys, tempfile

runs = int(sys.argv[1])
work = tempfile.mkdtemp(prefix="ks6-cpu-")
try:
    # 1000 tests, the sample store's tests taken in turn under one marker; numbers skip a zero
    # low byte, which the add-in cannot ask for.
    sample = json.load(open("examples/sample_store.json"))
    pool = [t for m in sample["markers"] for t in m["tests"]]
    tests, number = [], 0
    for i in range(1000):
        number += 1
        if number & 0xFF == 0:
            number += 1
        tests.append(dict(pool[i % len(pool)], number=number))
    sample["markers"] = [{"letter": "A", "text": "Bench", "tests": tests}]
    store = os.path.join(work, "store.json")
    json.dump(sample, open(store, "w"))

    seconds = []
    for run in range(runs):
        sim = subprocess.Popen(["build/release/ks6sim", store], stdout=subprocess.PIPE, text=True)
        try:
            device = sim.stdout.readline().strip()
            home = os.path.join(work, f"home-{run}")
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            # First-use window and hint: OK; filter: every marker, go on; import form: cancel,
            # which qmhost reports as status 4.
            done = subprocess.run(["build/release/qmhost", "--home", home, "--port", f"COM3={device}",
                                   "module-import", "--kind", "0"], input="\n\n3\n\n2\n", text=True,
                                  stdout=subprocess.DEVNULL, timeout=300)
            if done.returncode != 4:
                raise SystemExit(f"qmhost ended with status {done.returncode}, not 4 (cancelled by the user)")
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
        finally:
            sim.terminate()
            sim.wait()
        user, system = after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime
        seconds.append(user + system)
        print(f"run {run + 1}: {user + system:.3f} s (user {user:.3f} s, system {system:.3f} s)")
    print(f"median: {statistics.median(seconds):.3f} s of processor time for 1000 tests")
finally:
    shutil.rmtree(work)
EOF
