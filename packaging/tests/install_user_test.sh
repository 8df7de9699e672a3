#!/usr/bin/env bash
# Runs the user install script against a build with throw-away XDG folders.
#   installs             a build for use: install, reinstall, a foreign folder, uninstall
#   refuses-automation   an end-to-end test build is refused and nothing is written
set -euo pipefail
script=$1
build_dir=$2
case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Characters that need quoting or escaping in a launcher's Exec line.
export XDG_DATA_HOME="$work/data 100% \$home"
export HOME=$work/home
install_dir=$XDG_DATA_HOME/quillet
entry=$XDG_DATA_HOME/applications/com.morvant.quillet.desktop
settings=$XDG_DATA_HOME/com.morvant.quillet/store.sqlite3

if [ "$case_name" = refuses-automation ]; then
  if output=$("$script" "$build_dir" 2>&1); then fail "an automation build was installed"; fi
  grep -q 'QUILLET_AUTOMATION=ON' <<<"$output" || fail "refusal does not say why: $output"
  [ ! -e "$XDG_DATA_HOME" ] || fail "the refused install wrote $(ls -A "$XDG_DATA_HOME")"
  echo "automation build refused"
  exit 0
fi

mkdir -p "$(dirname "$settings")"
echo "conversation" >"$settings"

"$script" "$build_dir" >/dev/null
[ -f "$install_dir/.quillet-install" ] && [ -x "$install_dir/quillet" ] ||
  fail "no install directory at $install_dir"
desktop-file-validate "$entry" || fail "invalid launcher entry"
grep -qxF "Exec=\"$work/data 100%% \\\\\$home/quillet/quillet\"" "$entry" ||
  fail "Exec does not name the installed program: $(grep '^Exec=' "$entry")"
grep -qxF "TryExec=$install_dir/quillet" "$entry" || fail "TryExec does not name the program"
for size in 32x32 128x128 256x256; do
  [ -f "$XDG_DATA_HOME/icons/hicolor/$size/apps/com.morvant.quillet.png" ] || fail "no $size icon"
done

# A reinstall replaces the folder as a whole and leaves no staging folder behind.
touch "$install_dir/left-over"
"$script" "$build_dir" >/dev/null
[ ! -e "$install_dir/left-over" ] || fail "a reinstall kept a file of the previous install"
leftovers=$(find "$XDG_DATA_HOME" -maxdepth 1 -name '.quillet-staging.*')
[ -z "$leftovers" ] || fail "staging folders left behind: $leftovers"

"$script" --uninstall >/dev/null
[ ! -e "$install_dir" ] && [ ! -e "$entry" ] || fail "uninstall left the program or its entry"
[ -z "$(find "$XDG_DATA_HOME/icons" -name 'com.morvant.quillet.png')" ] || fail "uninstall left icons"
[ "$(cat "$settings")" = conversation ] || fail "uninstall touched the settings"

# A folder of the user's own at the install path is neither replaced nor deleted.
mkdir -p "$install_dir"
echo "mine" >"$install_dir/notes"
if "$script" "$build_dir" 2>/dev/null; then fail "installed over a foreign folder"; fi
if "$script" --uninstall 2>/dev/null; then fail "uninstalled a foreign folder"; fi
[ "$(cat "$install_dir/notes")" = mine ] || fail "the foreign folder was changed"
echo "user install, reinstall and uninstall as expected"
