#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer (build/fuzz) and runs each for
# SECONDS seconds (30 by default) from its seed corpus, on a scratch copy of the corpus so that the
# repository keeps only its seeds. The targets run side by side; it fails where any of them found a
# fault, whose input is left in build/fuzz/findings/TARGET/ (the run's whole output in
# build/fuzz/run/TARGET.log).
#   scripts/fuzz.sh              every target, 30 s each
#   scripts/fuzz.sh 600          every target, 10 minutes each
#   scripts/fuzz.sh 30 frames    the ones named
#   scripts/fuzz.sh --build      builds them only
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKS6_FUZZ=ON \
  -DKS6_TESTS=OFF >/dev/null
cmake --build build/fuzz
if [ "$seconds" = --build ]; then exit 0; fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

# The targets run side by side, as many at once as the build runs jobs (CMAKE_BUILD_PARALLEL_LEVEL,
# else one a processor), each into a log of its own that is shown once all have ended.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
running=0
for name in "${targets[@]}"; do
  work=build/fuzz/run/$name
  findings=build/fuzz/findings/$name
  rm -rf "$work" "$findings" "$work.log"
  mkdir -p "$work" "$findings"
  cp tests/fuzz/corpus/"$name"/* "$work"/
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  # ASan's leak check stays off: the add-in's process-wide tables live until exit by design.
  ASAN_OPTIONS=detect_leaks=0 build/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$work.log" 2>&1 &
  running=$((running + 1))
done
wait || true

found=0
for name in "${targets[@]}"; do
  findings=build/fuzz/findings/$name
  echo "fuzz: $name for ${seconds}s"
  grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|#[0-9]+ *DONE)|ERROR|SUMMARY|Test unit written" \
    "build/fuzz/run/$name.log" || true
  if compgen -G "$findings/*" >/dev/null; then
    echo "fuzz: $name found a fault, input in $findings" >&2
    found=1
  fi
done
exit "$found"
