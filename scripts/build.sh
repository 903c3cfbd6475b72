#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds one preset of CMakePresets.json: build.sh PRESET [cmake options...].
# Options are passed on to the configure step and stay in the tree's cache; a configure of an
# unchanged tree takes about a second and rebuilds nothing.
set -euo pipefail
preset=${1:-normal}; shift || true
cd "$(dirname "$0")/.."
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset"
