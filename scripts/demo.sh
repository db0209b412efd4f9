#!/usr/bin/env bash
# Installs what is missing, builds, and runs the add-in's main job in the host stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKS6_TESTS=OFF
cmake --build build/release
build/release/qmhost --help
