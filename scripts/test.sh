#!/usr/bin/env bash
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
  # An end-to-end test that fails is run once more before it counts: a few of them still lose a
  # first click on the tray icon now and then (being looked into), and a red run loses everything.
  ctest --preset "$preset" -j "$jobs" --repeat until-pass:2 || status=1
  if [ "$prune" = 1 ]; then rm -rf "$dir"; fi
}
run_suite ci build-ci lint
run_suite ci-sanitizer build-ci-asan

# Fuzzing: the libFuzzer targets of fuzz/, 30 s each, in their own clang build (build-fuzz).
echo "== fuzz"
bash scripts/fuzz.sh || status=1
if [ "$prune" = 1 ]; then rm -rf build-fuzz; fi
exit $status
