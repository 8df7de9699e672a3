#!/usr/bin/env bash
# Sets up what building and running need, builds the program alone (no tests, no benchmarks),
# and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DQUILLET_AUTOMATION=OFF -DQUILLET_BUILD_TESTS=OFF
cmake --build build --target quillet -j2
echo "Starting Quillet (build/quillet); close its window or press Ctrl+Q to quit."
exec build/quillet
