#!/usr/bin/env bash
# Sets up what building and running need, builds the program alone (no tests), and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh -DQUILLET_AUTOMATION=OFF -DQUILLET_BUILD_TESTS=OFF
echo "Starting Quillet (build/quillet); close its window or press Ctrl+Q to quit."
exec build/quillet
