#!/usr/bin/env bash
# Runs the end-to-end tests against the real program: a virtual display with a window
# manager, a session bus, an unlocked Secret Service and throw-away user directories.
set -euo pipefail
cd "$(dirname "$0")/../.."

export QUILLET_BINARY=${QUILLET_BINARY:-$PWD/build/quillet}
# The files named on the command line, else every end-to-end file.
if [ $# -gt 0 ]; then files=("$@"); else files=(tests/e2e/*.test.mjs); fi
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Nothing the tests do may touch the real user's settings, keyring or caches.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)

# dbus-run-session ends the bus and the keyring daemon with the tests.
exec 3>&-
dbus-run-session -- bash -c '
  set -euo pipefail
  # An empty password creates no login keyring, and without one as the default collection
  # every store waits for a prompt that nobody can answer.
  printf "e2e-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  node --test --test-concurrency=1 "$@"
' quillet-e2e "${files[@]}" 2> >(grep -v -e "^dbus-daemon" -e "Failed to set fd limit" >&2)
