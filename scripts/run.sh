#!/usr/bin/env bash
# Sets up, builds and starts Quillet.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh -DQUILLET_AUTOMATION=OFF
exec build/quillet
