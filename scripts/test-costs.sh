#!/usr/bin/env bash
# Writes tests/test_costs.txt, by which ctest starts the longest tests first (tests/TestCosts.cmake),
# from the times of a build folder's last ctest run (its Testing/Temporary/LastTest.log): every test of
# test_e2e and every other test that took a second or more, in whole seconds rounded up, the longest
# first. Run it after a whole run of the sanitizer build's tests, on a machine that runs nothing else:
#   ctest --test-dir build/test -j "$(nproc)" && scripts/test-costs.sh
# Usage: scripts/test-costs.sh [build folder]   (build/test by default)
set -euo pipefail
cd "$(dirname "$0")/.."
log=${1:-build/test}/Testing/Temporary/LastTest.log
if [[ ! -f "$log" ]]; then
  echo "test-costs.sh: $log is not there: run the build's tests first" >&2
  exit 2
fi
{
  echo "# Seconds of each test in the sanitizer build, as scripts/test-costs.sh writes them; the longest first."
  awk '
    # A parameterised test is named without its parameter, which follows "  #".
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); sub(/  #.*$/, ""); name = $0; program = ""; next }
    /^Command: "/ { program = $2; gsub(/"/, "", program); sub(/.*\//, "", program); next }
    /^Test time = / && name != "" {
      seconds = $4 + 0
      whole = int(seconds) + (seconds > int(seconds) ? 1 : 0)
      if (program == "test_e2e" || seconds >= 1) print whole, name
      name = ""
    }' "$log" | sort -k1,1nr -k2,2
} >tests/test_costs.txt
echo "test-costs.sh: $(($(wc -l <tests/test_costs.txt) - 1)) tests in tests/test_costs.txt"
