#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes an app directory run on a system without Qt, and checks that it does.
#   bundle.sh make APP          copies into APP (which holds bin/halvane) everything the program
#                               loads that a base desktop lacks: the Qt plugins of the types below,
#                               the QML modules qmlimportscanner finds in our views, and every
#                               library ldd names for them that scripts/bundle-excluded.txt does not
#                               exclude; sets RPATH (bin: $ORIGIN/../lib) and writes bin/qt.conf.
#   bundle.sh system-packages APP  the Debian packages of the excluded libraries that APP uses
#   bundle.sh check APP [ROOT]  runs ldd on every program and library of APP (inside ROOT by
#                               chroot, APP then a path inside it): fails on a library that is
#                               missing, or found outside APP without being excluded.
# This file and bundle-excluded.txt are the one place that says what a release carries.
set -euo pipefail
shopt -s extglob nullglob
here=$(cd "$(dirname "$0")" && pwd)

# Qt plugin types the program loads (window systems, input methods, images, icons, TLS); of the
# platforms only the desktop ones and the offscreen one (--render-preview).
plugin_types=(platforminputcontexts wayland-shell-integration wayland-decoration-client
  wayland-graphics-integration-client xcbglintegrations imageformats iconengines tls)
platform_plugins=(libqxcb.so libqwayland-*.so libqoffscreen.so)
# Loaded with dlopen, so ldd cannot see them: OpenSSL for Qt's TLS backend.
dlopened=(libssl.so.3 libcrypto.so.3)

fail() { echo "bundle: $*" >&2; exit 1; }

excluded_globs=()
while read -r glob _; do
  [[ -z $glob || $glob == \#* ]] || excluded_globs+=("$glob")
done < "$here/bundle-excluded.txt"

is_excluded() {
  local glob
  for glob in "${excluded_globs[@]}"; do
    # shellcheck disable=SC2053 # a glob on purpose
    [[ $1 == $glob ]] && return 0
  done
  return 1
}

# Every ELF file of the app directory.
elf_files() {
  local file
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && echo "$file"
  done < <(find "$1" -type f -print0 | sort -z)
}

make_bundle() {
  local app=$1
  [ -x "$app/bin/halvane" ] || fail "no $app/bin/halvane"
  command -v patchelf >/dev/null || fail "patchelf is missing (make deps installs it)"
  local qt_plugins qt_qml scanner
  qt_plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS)
  qt_qml=$(qtpaths6 --query QT_INSTALL_QML)
  scanner=$(qtpaths6 --query QT_HOST_LIBEXECS)/qmlimportscanner

  local type plugin sources=()
  for type in "${plugin_types[@]}"; do
    for plugin in "$qt_plugins/$type"/*.so; do
      install -D -m 0644 "$plugin" "$app/plugins/$type/${plugin##*/}"
      sources+=("$plugin")
    done
  done
  for plugin in "${platform_plugins[@]}"; do
    for plugin in "$qt_plugins"/platforms/$plugin; do
      install -D -m 0644 "$plugin" "$app/plugins/platforms/${plugin##*/}"
      sources+=("$plugin")
    done
  done

  # The QML modules our views import, with what they import in turn (Qt's own scan); the
  # files of each module's folder, not its sub-modules (those are listed when imported).
  local module
  while IFS= read -r module; do
    [ -n "$module" ] || continue
    mkdir -p "$app/qml/$module"
    find "$qt_qml/$module" -maxdepth 1 -type f -exec install -m 0644 {} "$app/qml/$module/" \;
    sources+=("$qt_qml/$module/qmldir")
  done < <("$scanner" -rootPath "$here/../HalvaneApp/panel/qml" -importPath "$qt_qml" |
    python3 -c 'import json, sys
root = sys.argv[1] + "/"
for m in json.load(sys.stdin):
    path = m.get("path", "")
    if m.get("type") == "module" and path.startswith(root):
        print(path[len(root):])' "$qt_qml")

  # The libraries: what ldd finds for each program and plugin, less the excluded ones.
  mkdir -p "$app/lib"
  local file name path
  for name in "${dlopened[@]}"; do
    path=$(ldconfig -p | awk -v n="$name" '$1 == n && !found { print $NF; found = 1 }') # reads to the end: no SIGPIPE under pipefail
    [ -n "$path" ] || fail "no $name on this system"
    install -m 0644 "$(readlink -f "$path")" "$app/lib/$name"
    sources+=("$path" "/usr$path")
  done
  while IFS= read -r file; do
    while read -r name _ path _; do
      [ "$path" != "not" ] || fail "$file: $name not found"
      is_excluded "$name" && continue
      [ -f "$app/lib/$name" ] && continue
      install -m 0644 "$(readlink -f "$path")" "$app/lib/$name"
      sources+=("$path" "/usr$path") # either is dpkg's name for it on a merged /usr
    done < <(ldd "$file" | awk '$2 == "=>" && $3 != "" { print }')
  done < <(elf_files "$app")

  # Each one finds the others in lib/, whatever LD_LIBRARY_PATH says (DT_RPATH).
  local dir rel
  while IFS= read -r file; do
    dir=${file%/*}
    rel=$(realpath --relative-to="$dir" "$app/lib")
    patchelf --force-rpath --set-rpath "\$ORIGIN${rel:+/$rel}" "$file"
  done < <(elf_files "$app")
  patchelf --force-rpath --set-rpath '$ORIGIN/../lib' "$app/bin/halvane"
  cat > "$app/bin/qt.conf" <<'CONF'
[Paths]
Prefix = ..
Libraries = lib
Plugins = plugins
QmlImports = qml
CONF

  # The licences of what we carry, by the Debian packages it came from.
  local package
  for package in $(dpkg -S "${sources[@]}" 2>/dev/null | sed 's|: /.*||' | tr ',' '\n' | sed 's/:.*//; s/ //g' | sort -u); do
    [ -f "/usr/share/doc/$package/copyright" ] &&
      install -D -m 0644 "/usr/share/doc/$package/copyright" "$app/share/doc/licenses/$package/copyright"
  done
  install -D -m 0644 "$here/../LICENSE" "$app/share/doc/halvane/LICENSE"
  install -D -m 0644 "$here/../data/copyright" "$app/share/doc/halvane/copyright"
}

check_bundle() {
  local app=$1 root=${2:-} status=0 file name path
  local -a ldd_cmd=(ldd)
  [ -z "$root" ] || ldd_cmd=(chroot "$root" ldd)
  while IFS= read -r file; do
    file=${file#"$root"}
    while read -r name _ path _; do
      if [ "$path" = "not" ]; then
        echo "bundle: $file: $name not found" >&2
        status=1
      elif [[ $path != "$app"/* ]] && ! is_excluded "$name"; then
        echo "bundle: $file: $name comes from $path, outside the app directory and not excluded" >&2
        status=1
      fi
    done < <("${ldd_cmd[@]}" "$file" | awk '$2 == "=>" { print }')
  done < <(elf_files "$root$app")
  return $status
}

# The Debian packages of the excluded libraries APP uses: the base desktop it expects.
system_packages() {
  local file name path paths=()
  while IFS= read -r file; do
    while read -r name _ path _; do
      [[ $path != "$1"/* ]] && is_excluded "$name" && paths+=("$path" "/usr$path")
    done < <(ldd "$file" | awk '$2 == "=>" && $3 != "not" { print }')
  done < <(elf_files "$1")
  { dpkg -S "${paths[@]}" 2>/dev/null || true; } | sed 's|: /.*||' | tr ',' '\n' | sed 's/:.*//; s/ //g' | sort -u
}

case ${1:-} in
  make) make_bundle "$2" ;;
  system-packages) system_packages "$2" ;;
  check) check_bundle "$2" "${3:-}" ;;
  *) fail "usage: bundle.sh make APP | system-packages APP | check APP [ROOT]" ;;
esac
