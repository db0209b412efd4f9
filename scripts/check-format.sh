#!/usr/bin/env bash
# Fails when a C++ file of the tree does not follow .clang-format; lists those files.
# The tree is formatted with clang-format 14: another major version formats some lines otherwise.
# Usage: scripts/check-format.sh [--fix] [source root]   (--fix formats the listed files in place)
# CLANG_FORMAT names another clang-format program of the expected version.
set -euo pipefail
expected_major=14
clang_format=${CLANG_FORMAT:-clang-format}

fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
case "${1:-}" in
  -*)
    echo "usage: scripts/check-format.sh [--fix] [source root]" >&2
    exit 2
    ;;
esac
cd "${1:-"$(dirname "$0")/.."}"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "$(pwd) is not a git checkout: the files to check are the ones git tracks" >&2
  exit 2
fi

if ! command -v "$clang_format" >/dev/null; then
  echo "$clang_format not found: install clang-format $expected_major (scripts/install-deps.sh)" >&2
  exit 2
fi
version=$("$clang_format" --version)
major=$(sed -nE 's/.*version ([0-9]+)\..*/\1/p' <<<"$version")
if [ "$major" != "$expected_major" ]; then
  echo "$clang_format is version ${major:-unknown} ($version); the tree is formatted with clang-format $expected_major" >&2
  exit 2
fi

# Sources only: C++ files among the fuzz corpus and findings are data.
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:tests/fuzz/corpus/**' ':!:tests/fuzz/findings/**')

# One run over all files; each file it would change is named in a "FILE:LINE:COL: error:" line.
unformatted=()
if ((${#files[@]})); then
  status=0
  output=$("$clang_format" --dry-run --Werror --ferror-limit=1 "${files[@]}" 2>&1) || status=$?
  mapfile -t unformatted < <(sed -nE 's/^(.*):[0-9]+:[0-9]+: error: .*/\1/p' <<<"$output" | sort -u)
  if ((status != 0 && ${#unformatted[@]} == 0)); then
    echo "$output" >&2
    echo "$clang_format failed (exit $status)" >&2
    exit 2
  fi
fi

if ((${#unformatted[@]} == 0)); then
  exit 0
fi
if ((fix)); then
  "$clang_format" -i "${unformatted[@]}"
  printf 'formatted %s\n' "${unformatted[@]}"
  exit 0
fi
echo "Not formatted by .clang-format:" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "Run scripts/check-format.sh --fix (clang-format -i on them), then review the diff." >&2
exit 1
