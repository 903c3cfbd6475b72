#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `make test` and CI: the formatting check, then two builds with warnings as errors (presets
# ci and ci-sanitizer: normal, and ASan + UBSan), each running the whole suite; the first also
# lints the QML module. A format difference, a compile warning, a new QML finding, a failing
# test or a sanitizer report fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
status=0
# Each tree is removed once its suite has run when HALVANE_PRUNE_BUILDS=1 or when less than
# 10 GiB are free: only one tree is needed at a time, and a full disk fails the run.
prune=${HALVANE_PRUNE_BUILDS:-}
if [ -z "$prune" ]; then
  free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
  prune=$([ "${free_kib:-0}" -lt $((10 * 1024 * 1024)) ] && echo 1 || echo 0)
fi

echo "== format: clang-format --dry-run -Werror"
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; then
  echo "== format: differences (make format fixes them)"
  status=1
fi

echo "== licence lines: scripts/spdx.sh"
bash scripts/spdx.sh || status=1

# Only an end-to-end test (label e2e: real window servers and tray hosts) gets one more run, and
# one that needed it is named in the summary at the end: a retried test is a finding, not a pass.
retried=()
retry_e2e() {
  local preset=$1 dir=$2 log=$2/Testing/Temporary/LastTestsFailed.log
  local -a failed e2e
  mapfile -t failed < <(cut -d: -f2- "$log" 2>/dev/null)
  mapfile -t e2e < <(ctest --preset "$preset" -N -L e2e | sed -n 's/^ *Test *#[0-9]*: //p')
  local name others=0 any_e2e=0
  # A failure that names no test (a crash of ctest itself) is a failure.
  [ ${#failed[@]} -gt 0 ] || others=1
  for name in "${failed[@]}"; do
    if printf '%s\n' "${e2e[@]}" | grep -qxF "$name"; then any_e2e=1; else others=1; fi
  done
  [ "$others" = 1 ] && status=1
  [ "$any_e2e" = 1 ] || return 0
  echo "== $preset: the failed end-to-end tests once more"
  ctest --preset "$preset" -j "$jobs" -L e2e --rerun-failed || status=1
  local -a still
  mapfile -t still < <(cut -d: -f2- "$log" 2>/dev/null)
  for name in "${failed[@]}"; do
    printf '%s\n' "${e2e[@]}" | grep -qxF "$name" || continue
    printf '%s\n' "${still[@]}" | grep -qxF "$name" || retried+=("$preset: $name")
  done
}

run_suite() {
  local preset=$1 dir=$2 lint=${3:-}
  echo "== $preset: build"
  if ! bash scripts/build.sh "$preset"; then
    echo "== $preset: build failed"
    status=1
    return
  fi
  if [ -n "$lint" ]; then
    echo "== $preset: qmllint"
    bash scripts/qmllint.sh "$dir" || status=1
  fi
  echo "== $preset: test"
  if ! ctest --preset "$preset" -j "$jobs"; then
    retry_e2e "$preset" "$dir"
  fi
  if [ "$prune" = 1 ]; then rm -rf "$dir"; fi
}
run_suite ci build-ci lint
run_suite ci-sanitizer build-ci-asan

# Fuzzing: the libFuzzer targets of fuzz/, 30 s each, in their own clang build (build-fuzz).
echo "== fuzz"
bash scripts/fuzz.sh || status=1
if [ "$prune" = 1 ]; then rm -rf build-fuzz; fi
if [ ${#retried[@]} -gt 0 ]; then
  echo "== passed only when run again (look into these):"
  printf '  %s\n' "${retried[@]}"
fi
exit $status
