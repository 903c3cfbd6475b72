#!/usr/bin/env bash
# `make package`: the Debian package as a distribution builds it, in its own tree
# (build-package/, or PACKAGE_BUILD_DIR): the distribution's hardening flags, no updater of its
# own (the package manager updates it), no tests, stripped, reproducible (SOURCE_DATE_EPOCH is
# the last commit's time unless set). Writes build-package/halvane_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PACKAGE_BUILD_DIR:-build-package}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DHALVANE_UPDATER=OFF -DHALVANE_DISTRIBUTION_FLAGS=ON >/dev/null
cmake --build "$build"
rm -f "$build"/halvane_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build" >/dev/null
ls "$build"/halvane_*.deb
