#!/usr/bin/env bash
# Installs what the build needs on Debian 12, and with --tests what the tests need too. Safe to
# run again: only missing packages are fetched, and npm ci is skipped when node_modules matches
# the lock.
set -euo pipefail
cd "$(dirname "$0")/.."

lists=(scripts/packages-build.txt)
case "${1:-}" in
  --tests) lists+=(scripts/packages-test.txt) ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

mapfile -t wanted < <(cat "${lists[@]}" | grep -v -e '^#' -e '^$')
# Node may come from elsewhere (a newer build than Debian's); keep it when it is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | grep -v -x -e nodejs -e npm)
fi
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci wipes node_modules, so run it only when the lock file changed since the last one.
stamp=node_modules/.quillet-lock.sha256
if ! sha256sum --check --status "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund
  sha256sum package-lock.json > "$stamp"
fi
