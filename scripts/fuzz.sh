#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer (build/fuzz) and runs each for
# SECONDS seconds (30 by default) from its seed corpus, on a scratch copy of the corpus so that the
# repository keeps only its seeds. Stops at the first finding; the input that crashed is left in
# build/fuzz/findings/TARGET/.
#   scripts/fuzz.sh              every target, 30 s each
#   scripts/fuzz.sh 600          every target, 10 minutes each
#   scripts/fuzz.sh 30 frames    the ones named
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKS6_FUZZ=ON \
  -DKS6_TESTS=OFF >/dev/null
cmake --build build/fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

for name in "${targets[@]}"; do
  work=build/fuzz/run/$name
  findings=build/fuzz/findings/$name
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  cp tests/fuzz/corpus/"$name"/* "$work"/
  echo "fuzz: $name for ${seconds}s"
  # ASan's leak check stays off: the add-in's process-wide tables live until exit by design.
  ASAN_OPTIONS=detect_leaks=0 build/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$work" 2>&1 |
    grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|#[0-9]+ *DONE)|ERROR|SUMMARY|Test unit written" || true
  if compgen -G "$findings/*" >/dev/null; then
    echo "fuzz: $name found a fault, input in $findings" >&2
    exit 1
  fi
done
