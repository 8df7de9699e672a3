#!/usr/bin/env bash
# Installs a build both ways into a temporary folder and checks the trees: the install
# directory (marker beside the executable, icons, a valid launcher entry) and the system
# layout the Debian package is made from (no marker anywhere).
set -euo pipefail
build_dir=$1
binary=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# "path type" per entry, sorted; type f = file, d = folder, l = link.
listing() { (cd "$1" && find . -mindepth 1 -printf '%P %y\n' | LC_ALL=C sort); }

expect_listing() {
  local actual
  actual=$(listing "$1")
  [ "$actual" = "$2" ] || fail "unexpected tree in $1:"$'\n'"$actual"$'\n'"expected:"$'\n'"$2"
}

expect_icons() {
  local theme=$1 size icon
  for size in 32x32 128x128 256x256; do
    icon=$theme/$size/apps/com.morvant.quillet.png
    [ "$(identify -format '%wx%h' "$icon")" = "$size" ] || fail "$icon is not $size"
  done
}

# A space in the prefix catches unquoted paths in the install rules.
bundle="$work/with space/quillet"
cmake --install "$build_dir" --prefix "$bundle" >/dev/null
expect_listing "$bundle" ".quillet-install f
com.morvant.quillet.desktop f
com.morvant.quillet.metainfo.xml f
icons d
icons/hicolor d
icons/hicolor/128x128 d
icons/hicolor/128x128/apps d
icons/hicolor/128x128/apps/com.morvant.quillet.png f
icons/hicolor/256x256 d
icons/hicolor/256x256/apps d
icons/hicolor/256x256/apps/com.morvant.quillet.png f
icons/hicolor/32x32 d
icons/hicolor/32x32/apps d
icons/hicolor/32x32/apps/com.morvant.quillet.png f
quillet f"
[ -x "$bundle/quillet" ] || fail "the installed program is not executable"
cmp -s "$bundle/quillet" "$binary" || fail "the installed program differs from the build's"
desktop-file-validate "$bundle/com.morvant.quillet.desktop" || fail "invalid launcher entry"
grep -qx 'Name=Quillet' "$bundle/com.morvant.quillet.desktop" || fail "entry without the product name"
grep -qx 'Icon=com.morvant.quillet' "$bundle/com.morvant.quillet.desktop" || fail "entry without the icon"
expect_icons "$bundle/icons/hicolor"
appstreamcli validate --no-net "$bundle/com.morvant.quillet.metainfo.xml" >/dev/null ||
  fail "invalid software-centre metadata"

system=$work/root/usr
cmake --install "$build_dir" --prefix "$system" --component system >/dev/null
expect_listing "$system" "bin d
bin/quillet f
share d
share/applications d
share/applications/com.morvant.quillet.desktop f
share/doc d
share/doc/quillet d
share/doc/quillet/changelog.gz f
share/doc/quillet/copyright f
share/icons d
share/icons/hicolor d
share/icons/hicolor/128x128 d
share/icons/hicolor/128x128/apps d
share/icons/hicolor/128x128/apps/com.morvant.quillet.png f
share/icons/hicolor/256x256 d
share/icons/hicolor/256x256/apps d
share/icons/hicolor/256x256/apps/com.morvant.quillet.png f
share/icons/hicolor/32x32 d
share/icons/hicolor/32x32/apps d
share/icons/hicolor/32x32/apps/com.morvant.quillet.png f
share/man d
share/man/man1 d
share/man/man1/quillet.1.gz f
share/metainfo d
share/metainfo/com.morvant.quillet.metainfo.xml f"
desktop-file-validate "$system/share/applications/com.morvant.quillet.desktop" ||
  fail "invalid launcher entry in the system layout"
expect_icons "$system/share/icons/hicolor"
echo "install trees as expected"
