#!/usr/bin/env bash
# Configures (once) and builds one build tree: build.sh DIR [extra cmake arguments].
set -euo pipefail
dir=${1:-build}; shift || true
cd "$(dirname "$0")/.."
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build "$dir"
