#!/usr/bin/env bash
# Sets up, builds and runs every test layer: C++ unit tests, TypeScript unit tests, and the
# end-to-end tests against the real program under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
scripts/build.sh -DQUILLET_AUTOMATION=ON -DQUILLET_WERROR=ON -DQUILLET_BUILD_TESTS=ON

echo "== C++ unit tests"
ctest --test-dir build --output-on-failure -j2

echo "== TypeScript"
npm run --silent typecheck
npm run --silent test:unit

echo "== Views (headless Chromium)"
npm run --silent test:views

echo "== End to end"
tests/e2e/run.sh
