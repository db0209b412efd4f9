#!/usr/bin/env bash
# Builds the project in the configurations it supports, each in its own folder build/matrix/NAME
# and with the benchmarks, and stops at the first that fails (warnings are errors). A NAME is
#   COMPILER-TYPE-TESTS-CHECKS   e.g. clang-RelWithDebInfo-tests-plain
# with COMPILER gcc or clang, TYPE Debug, RelWithDebInfo or Release, TESTS tests or notests and
# CHECKS sanitize or plain.
#   scripts/build-matrix.sh                 every configuration (24)
#   scripts/build-matrix.sh NAME...         the ones named
#   scripts/build-matrix.sh --run NAME...   also runs the tests of those built with tests
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=0
if [ "${1:-}" = "--run" ]; then
  run_tests=1
  shift
fi

names=("$@")
if ((${#names[@]} == 0)); then
  for compiler in gcc clang; do
    for type in Debug RelWithDebInfo Release; do
      for tests in tests notests; do
        for checks in sanitize plain; do names+=("$compiler-$type-$tests-$checks"); done
      done
    done
  done
fi

for name in "${names[@]}"; do
  IFS=- read -r compiler type tests checks <<<"$name"
  case "$compiler" in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
    *) echo "build-matrix: unknown compiler in $name" >&2; exit 2 ;;
  esac
  case "$type" in Debug | RelWithDebInfo | Release) ;; *) echo "build-matrix: unknown type in $name" >&2; exit 2 ;; esac
  case "$tests" in tests) tests_on=ON ;; notests) tests_on=OFF ;; *) echo "build-matrix: say tests or notests in $name" >&2; exit 2 ;; esac
  case "$checks" in sanitize) sanitize=ON ;; plain) sanitize=OFF ;; *) echo "build-matrix: say sanitize or plain in $name" >&2; exit 2 ;; esac

  dir=build/matrix/$name
  echo "build-matrix: $name"
  CC=$cc CXX=$cxx cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DKS6_TESTS="$tests_on" \
    -DKS6_SANITIZE="$sanitize" -DKS6_BENCH=ON >/dev/null
  cmake --build "$dir"
  if ((run_tests)) && [ "$tests_on" = ON ]; then
    # CMAKE_BUILD_PARALLEL_LEVEL, which cmake --build takes, sets the number of tests run at once too.
    ctest --test-dir "$dir" --output-on-failure -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  fi
done
