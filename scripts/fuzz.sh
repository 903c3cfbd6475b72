#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (fuzz/, clang, ASan + UBSan) in build-fuzz and runs each for
# FUZZ_SECONDS (default 30) from its seed corpus. A crash, a sanitizer report, an input slower
# than 10 s or more than 2 GB of memory fails the run; the input is kept in build-fuzz/artifacts.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
dir=build-fuzz
if ! { cmake -S . -B "$dir" -G Ninja -DHALVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVANE_LEAN_DEBUG_INFO=ON >/dev/null \
    && cmake --build "$dir" -j3; }; then
  echo "== fuzz: build failed"
  exit 1
fi
mkdir -p "$dir/artifacts"
status=0
for target in topology didl values ssdp feed version events notify; do
  corpus="$dir/corpus/$target"
  mkdir -p "$corpus"
  echo "== fuzz_$target: ${seconds} s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/${target}-" "$corpus" "fuzz/corpus/$target" \
      >"$dir/fuzz_$target.log" 2>&1; then
    echo "== fuzz_$target: FAILED (log: $dir/fuzz_$target.log)"
    tail -n 40 "$dir/fuzz_$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units" "$dir/fuzz_$target.log" || true
  fi
done
exit $status
