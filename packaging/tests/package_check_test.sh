#!/usr/bin/env bash
# Packs the Debian package as a user would (a build without automation) and runs the checks
# of its ecosystem on it: lintian, AppStream's validator and desktop-file-validate. Also checks
# that the copyright file names every package compiled into the interface.
set -euo pipefail
source_dir=$1
work=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Every runtime npm package is MIT-licensed or named by a Files: line of its own.
node - "$source_dir/package-lock.json" "$source_dir/packaging/copyright" <<'JS' || fail "copyright file"
const [lockPath, copyrightPath] = process.argv.slice(2);
const { readFileSync } = require("node:fs");
const { packages } = JSON.parse(readFileSync(lockPath, "utf8"));
const copyright = readFileSync(copyrightPath, "utf8");
const unnamed = Object.entries(packages)
  .filter(([path, info]) => path && !info.dev && !info.devOptional && info.license !== "MIT")
  .filter(([path]) => !copyright.includes(`Files: ${path}/*`))
  .map(([path, info]) => `${path} (${info.license})`);
if (unnamed.length) {
  console.error(`not named in the copyright file:\n${unnamed.join("\n")}`);
  process.exit(1);
}
JS

cmake -S "$source_dir" -B "$work" -G Ninja -DQUILLET_AUTOMATION=OFF -DQUILLET_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$work" --target quillet packaging_docs -j2 >/dev/null
rm -f "$work"/*.deb
(cd "$work" && cpack -G DEB >/dev/null)
package=$(ls "$work"/quillet_*.deb)

# Informational tags are not faults; every error and warning is.
lintian --fail-on error,warning "$package" ||
  fail "lintian"

tree=$work/package-tree
rm -rf "$tree"
dpkg-deb -x "$package" "$tree"
appstreamcli validate --no-net "$tree/usr/share/metainfo/com.morvant.quillet.metainfo.xml" ||
  fail "software-centre metadata"
desktop-file-validate "$tree/usr/share/applications/com.morvant.quillet.desktop" ||
  fail "launcher entry"
[ "$(stat -c %a "$tree/usr/bin/quillet")" = 755 ] || fail "the program is not mode 0755"
file "$tree/usr/bin/quillet" | grep -q ", stripped" || fail "the program is not stripped"
echo "package passes lintian, appstreamcli and desktop-file-validate"
