#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark against one build tree: the Google Benchmark programs it built
# (bench_*), then every whole-process script here (probe.sh, …). bench/run.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd) || { echo "run.sh: no build tree ${1:-build}" >&2; exit 1; }
status=0
found=0
for program in "$build"/bench/bench_*; do
  [ -x "$program" ] && [ -f "$program" ] || continue
  found=1
  echo "== $(basename "$program")"
  "$program" || status=1
done
[ "$found" -eq 1 ] || echo "== no micro-benchmarks in $build/bench (Google Benchmark missing at configure time?)"
for script in "$here"/*.sh; do
  [ "$(basename "$script")" = run.sh ] && continue
  echo "== $(basename "$script")"
  bash "$script" "$build" || status=1
done
exit $status
