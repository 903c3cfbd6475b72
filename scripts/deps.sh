#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, the tests and the program need; only what is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config git clang-format
  qt6-base-dev qt6-declarative-dev qt6-svg-dev qt6-base-dev-tools qt6-declarative-dev-tools
  qt6-l10n-tools qt6-tools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtquick-shapes qml6-module-qtqml qml6-module-qtqml-models
  qcoro-qt6-dev libavahi-client-dev libssl-dev libgl-dev libxcb1-dev libhttp-parser-dev
  libqt6svg6 qt6-qpa-plugins fonts-dejavu-core
  libbenchmark-dev
  clang libfuzzer-14-dev
  xvfb xauth xdotool x11-utils x11-apps trayer weston xwayland
  avahi-daemon avahi-utils dbus iproute2 playerctl at-spi2-core python3-pyatspi
  squashfs-tools squashfuse fuse3 openssl
  qt6-wayland hicolor-icon-theme
  help2man dpkg-dev fakeroot lintian desktop-file-utils appstream
  patchelf mmdebstrap
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
