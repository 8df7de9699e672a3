#!/bin/sh
# Makes the signed update package of a build, or an install directory to try it on.
#
#   package-update.sh install EXECUTABLE DIR
#       DIR becomes a self-contained install directory: the executable and the marker file
#       that lets the updater replace the directory.
#
#   package-update.sh package --install-dir DIR --version VERSION --secret-key KEY
#                             --base-url URL --out OUT [--notes TEXT]
#       OUT receives quillet-VERSION-linux-x86_64.tar.gz (the install directory under one top
#       folder), its minisign signature (.minisig) and latest.json, the manifest that offers
#       it at URL/quillet-VERSION-linux-x86_64.tar.gz.
set -eu

MARKER=.quillet-install
TARGET_KEY=linux-x86_64

die() {
  echo "package-update: $*" >&2
  exit 1
}

json_string() {
  # A JSON string literal of $1 (backslash, quote and control characters escaped).
  printf '%s' "$1" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(JSON.stringify(s)))'
}

make_install_dir() {
  [ $# -eq 2 ] || die "usage: install EXECUTABLE DIR"
  executable=$1
  dir=$2
  [ -x "$executable" ] || die "$executable is not an executable"
  mkdir -p "$dir"
  cp "$executable" "$dir/quillet"
  : >"$dir/$MARKER"
}

make_package() {
  install_dir= version= secret_key= base_url= out= notes=
  while [ $# -gt 0 ]; do
    case $1 in
      --install-dir) install_dir=$2 ;;
      --version) version=$2 ;;
      --secret-key) secret_key=$2 ;;
      --base-url) base_url=${2%/} ;;
      --out) out=$2 ;;
      --notes) notes=$2 ;;
      *) die "unknown option $1" ;;
    esac
    shift 2
  done
  [ -n "$install_dir" ] && [ -n "$version" ] && [ -n "$secret_key" ] && [ -n "$base_url" ] &&
    [ -n "$out" ] || die "package needs --install-dir, --version, --secret-key, --base-url, --out"
  [ -f "$install_dir/$MARKER" ] || die "$install_dir is not an install directory (no $MARKER)"
  [ -f "$secret_key" ] || die "no secret key at $secret_key"

  mkdir -p "$out"
  name=quillet-$version-$TARGET_KEY.tar.gz
  package=$out/$name
  parent=$(cd "$install_dir/.." && pwd)
  top=$(basename "$(cd "$install_dir" && pwd)")
  # Sorted, owner-free entries: the same directory always gives the same archive.
  tar --sort=name --owner=0 --group=0 --numeric-owner -C "$parent" -cf - "$top" |
    gzip -9n >"$package"
  minisign -S -s "$secret_key" -m "$package" -x "$package.minisig" \
    -t "file:$name version:$version" </dev/null >/dev/null
  signature=$(base64 -w0 "$package.minisig")
  pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)

  cat >"$out/latest.json" <<JSON
{
  "version": $(json_string "$version"),
  "notes": $(json_string "$notes"),
  "pub_date": "$pub_date",
  "platforms": {
    "$TARGET_KEY": {
      "url": $(json_string "$base_url/$name"),
      "signature": "$signature"
    }
  }
}
JSON
  echo "$package"
}

command=${1:-}
[ $# -gt 0 ] && shift
case $command in
  install) make_install_dir "$@" ;;
  package) make_package "$@" ;;
  *) die "usage: package-update.sh install|package ..." ;;
esac
