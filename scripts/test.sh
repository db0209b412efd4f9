#!/usr/bin/env bash
# Installs what is missing, checks that includes point down the layers, that the sources follow
# .clang-format and that the product, built as the demo builds it, reads no test seam; builds with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test;
# then builds an optimised clang build without sanitizers (other warnings, the other compiler) and
# runs its tests too, the product as the demo builds it (gcc, Release: warnings of the optimiser), and
# with clang there, a short run of every fuzz target.
# The builds after the first need none of its tests: they run while its tests run, at the lowest
# priority, so that the tests keep the processors they use and the builds take the rest. Each build's
# output goes to build/logs/ and is shown once the tests before it are done; a build that fails fails
# the run there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-layers.sh
scripts/check-format.sh
scripts/check-seams.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKS6_SANITIZE=ON
cmake --build build/test

fuzz=0
if command -v clang++ >/dev/null; then fuzz=1; fi
mkdir -p build/logs
nice -n 19 scripts/build-matrix.sh clang-RelWithDebInfo-tests-plain >build/logs/clang-build.log 2>&1 &
clang_build=$!
(
  if ((fuzz)); then nice -n 19 scripts/fuzz.sh --build; fi
  nice -n 19 scripts/build-matrix.sh gcc-Release-notests-plain
) >build/logs/fuzz-and-release-builds.log 2>&1 &
other_builds=$!
# Waits for the builds of a log and shows it; fails where they failed.
finish() {
  local status=0
  wait "$1" || status=$?
  cat "build/logs/$2.log"
  if ((status)); then echo "test.sh: failed: $2 (build/logs/$2.log)" >&2; fi
  return "$status"
}
# Where the tests fail, the builds still end before the run does.
trap 'wait' EXIT

# CMAKE_BUILD_PARALLEL_LEVEL, which cmake --build takes, sets the number of tests run at once too.
ctest --test-dir build/test --output-on-failure -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
finish "$clang_build" clang-build
scripts/build-matrix.sh --run clang-RelWithDebInfo-tests-plain
finish "$other_builds" fuzz-and-release-builds
if ((fuzz)); then scripts/fuzz.sh 10; fi
