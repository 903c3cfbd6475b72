#!/usr/bin/env bash
# Builds and runs the whole suite twice: a normal build and an ASan + UBSan build.
# A compile warning, a failing test or a sanitizer report fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
status=0
run_suite() {
  local dir=$1; shift
  echo "== $dir: build"
  if ! bash scripts/build.sh "$dir" "$@"; then
    echo "== $dir: build failed"
    status=1
    return
  fi
  echo "== $dir: test"
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
    status=1
  fi
}
run_suite build
run_suite build-asan -DHALVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# Fuzzing: the libFuzzer targets of fuzz/, 30 s each, in their own clang build (build-fuzz).
echo "== fuzz"
bash scripts/fuzz.sh || status=1
exit $status
