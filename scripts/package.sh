#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `make package`: the Debian package as a distribution builds it, in its own tree
# (build-package/, or PACKAGE_BUILD_DIR): the distribution's hardening flags, no updater of its
# own (the package manager updates it), no tests, stripped, reproducible (SOURCE_DATE_EPOCH is
# the last commit's time unless set). Writes build-package/halvane_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PACKAGE_BUILD_DIR:-build-package}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
# Qt's QML compiler (qmlcachegen) writes some declarations in the order of its hash tables and
# of its objects' addresses: a fixed hash seed and no address randomisation make that order the
# same in every build.
export QT_HASH_SEED=0
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DHALVANE_UPDATER=OFF -DHALVANE_DISTRIBUTION_FLAGS=ON >/dev/null
"${norandom[@]}" cmake --build "$build"
rm -f "$build"/halvane_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build" >/dev/null
ls "$build"/halvane_*.deb
