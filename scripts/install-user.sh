#!/usr/bin/env bash
# Installs Quillet for the current user from a build (default: build/):
#   $XDG_DATA_HOME/quillet/                  the install directory, which the program updates
#   $XDG_DATA_HOME/icons/hicolor/*/apps/     its icons
#   $XDG_DATA_HOME/applications/             its launcher entry, pointing at the installed program
# `--uninstall` removes these again. Settings and the conversation live elsewhere
# ($XDG_DATA_HOME/com.morvant.quillet) and are never touched.
set -euo pipefail

app_id=com.morvant.quillet
marker=.quillet-install

die() {
  echo "install-user: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 [BUILD_DIR]    install the program built in BUILD_DIR (default: build/)"
  echo "       $0 --uninstall    remove the installed program, its icons and its launcher entry"
}

# $XDG_DATA_HOME counts only when it is an absolute path (XDG Base Directory rules).
data_home=${XDG_DATA_HOME:-}
[[ $data_home == /* ]] || data_home=$HOME/.local/share
install_dir=$data_home/quillet
applications=$data_home/applications
icon_theme=$data_home/icons/hicolor
staging=

# One Exec= argument: quoted, with ", `, $ and \ escaped inside the quotes, then every
# backslash doubled again for the key file's own escaping, and % doubled (field codes).
desktop_exec_argument() {
  local text=$1
  text=${text//\\/\\\\}
  text=${text//\"/\\\"}
  text=${text//\`/\\\`}
  text=${text//\$/\\\$}
  text="\"$text\""
  text=${text//\\/\\\\}
  printf '%s' "${text//%/%%}"
}

# A plain string value of the key file: only backslashes are escaped.
desktop_string() {
  local text=$1
  printf '%s' "${text//\\/\\\\}"
}

refresh_desktop_caches() {
  # Only a cache that exists can go stale; without one, lookups read the folders directly.
  if [ -f "$icon_theme/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache --quiet --ignore-theme-index "$icon_theme" || true
  fi
  if [ -d "$applications" ] && command -v update-desktop-database >/dev/null; then
    update-desktop-database --quiet "$applications" || true
  fi
}

# Refuses anything at the install path that is not an earlier install: a link or a folder of
# the user's own must not be replaced or deleted.
check_install_path() {
  if [ -L "$install_dir" ]; then
    die "$install_dir is a symbolic link; remove it or move it away first"
  fi
  if [ -e "$install_dir" ] && [ ! -f "$install_dir/$marker" ]; then
    die "$install_dir exists but is not a Quillet install (no $marker in it); move it away first"
  fi
}

uninstall() {
  check_install_path
  rm -rf "$install_dir"
  rm -f "$applications/$app_id.desktop" "$icon_theme"/*/apps/"$app_id.png"
  refresh_desktop_caches
  echo "Removed Quillet. Settings and the conversation stay in $data_home/$app_id."
}

install_from() {
  local build_dir=$1
  [ -f "$build_dir/CMakeCache.txt" ] || die "$build_dir is not a build folder (run scripts/build.sh first)"
  [ -x "$build_dir/quillet" ] || die "$build_dir holds no built quillet (run scripts/build.sh first)"
  if grep -qx 'QUILLET_AUTOMATION:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    die "$build_dir is an end-to-end test build (QUILLET_AUTOMATION=ON); build one for use first: scripts/build.sh -DQUILLET_AUTOMATION=OFF"
  fi
  case $install_dir in *$'\n'*) die "cannot install under a path that holds a line break" ;; esac
  check_install_path

  mkdir -p "$data_home"
  # Staged beside the destination, so a failing install step never touches the old install
  # and the swap is two renames on one file system.
  staging=$(mktemp -d "$data_home/.quillet-staging.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  cmake --install "$build_dir" --prefix "$staging/quillet" --strip >/dev/null
  [ -f "$staging/quillet/$marker" ] && [ -x "$staging/quillet/quillet" ] ||
    die "the build's install step made no install directory"
  if [ -e "$install_dir" ]; then mv -T "$install_dir" "$staging/previous"; fi
  # -T: never into a folder that appeared meanwhile (a second run at the same time).
  mv -T "$staging/quillet" "$install_dir"

  local icon size
  for icon in "$install_dir"/icons/hicolor/*/apps/"$app_id.png"; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    install -D -m 644 "$icon" "$icon_theme/$size/apps/$app_id.png"
  done

  mkdir -p "$applications"
  local entry=$applications/$app_id.desktop line
  {
    while IFS= read -r line; do
      case $line in
        Exec=*)
          echo "Exec=$(desktop_exec_argument "$install_dir/quillet")"
          echo "TryExec=$(desktop_string "$install_dir/quillet")"
          ;;
        TryExec=*) ;;
        *) echo "$line" ;;
      esac
    done <"$install_dir/$app_id.desktop"
  } >"$staging/entry"
  mv "$staging/entry" "$entry"
  refresh_desktop_caches
  echo "Installed Quillet in $install_dir; it is in the applications menu as Quillet."
}

case ${1:-} in
  -h | --help) usage ;;
  --uninstall) [ $# -eq 1 ] || die "--uninstall takes no other argument"; uninstall ;;
  -*) usage >&2; exit 2 ;;
  *)
    [ $# -le 1 ] || { usage >&2; exit 2; }
    install_from "${1:-$(cd "$(dirname "$0")/.." && pwd)/build}"
    ;;
esac
