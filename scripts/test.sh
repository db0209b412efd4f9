#!/usr/bin/env bash
# Installs what is missing, checks that includes point down the layers, that the sources follow
# .clang-format and that the product, built as the demo builds it, reads no test seam; builds with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test;
# then builds an optimised clang build without sanitizers (other warnings, the other compiler) and
# runs its tests too, the product as the demo builds it (gcc, Release: warnings of the optimiser), and
# with clang there, a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-layers.sh
scripts/check-format.sh
scripts/check-seams.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKS6_SANITIZE=ON
cmake --build build/test
# CMAKE_BUILD_PARALLEL_LEVEL, which cmake --build takes, sets the number of tests run at once too.
ctest --test-dir build/test --output-on-failure -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
scripts/build-matrix.sh --run clang-RelWithDebInfo-tests-plain
scripts/build-matrix.sh gcc-Release-notests-plain
if command -v clang++ >/dev/null; then scripts/fuzz.sh 10; fi
