#!/usr/bin/env bash
# Times `halvane --probe` against simulated households of 4, 16 and 32 speakers whose every
# answer takes 25 ms, with a warm address cache. A probe needs three round trips one after
# the other (topology; every state read at once; the TV room's equaliser reads), so its
# floor is 75 ms plus what the process costs without any latency. That second part is
# measured, not guessed: the same probe against the same household answering at once
# (process start, Qt and network set-up, parsing, printing). The ratio
#     median(25 ms household) / (75 ms + median(0 ms household))
# stays near 1 when the reads really overlap, however large the household.
#
# Usage: bench/probe.sh BUILD_DIR [RUNS]
# Runs inside a network namespace of its own (only loopback), so nothing it does can reach
# a real network even if discovery fell through to SSDP or mDNS.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-15}
halvane=$build/HalvaneApp/halvane
sim=$build/tools/sonos-sim/sonos-sim
for program in "$halvane" "$sim"; do
  [ -x "$program" ] || { echo "probe.sh: $program is not built" >&2; exit 1; }
done

if [ -z "${HALVANE_PROBE_BENCH_ISOLATED:-}" ]; then
  export HALVANE_PROBE_BENCH_ISOLATED=1
  if unshare -n true 2>/dev/null; then
    exec unshare -n bash "$0" "$build" "$runs"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn bash "$0" "$build" "$runs"
  fi
  echo "probe.sh: cannot make a private network namespace (needs root or user namespaces); not run" >&2
  exit 1
fi
ip link set lo up

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
unset DISPLAY WAYLAND_DISPLAY

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Serves a generated household of $1 speakers on subnet $2 with $3 ms per answer.
start_household() {
  local count=$1 subnet=$2 latency=$3
  "$sim" --generate "$count" --subnet "$subnet" \
    | sed "s/\"id\": \"RINCON/\"latencyMs\": $latency, \"id\": \"RINCON/" > "$work/household.json"
  "$sim" "$work/household.json" > "$work/sim.out" 2> "$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 500); do
    grep -q ':1400' "$work/sim.out" 2>/dev/null && return 0
    sleep 0.01
  done
  echo "probe.sh: the household did not start: $(cat "$work/sim.err")" >&2
  exit 1
}

stop_household() {
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
}

# Median wall time in ms of $runs probes; the first, unmeasured run warms the cache.
time_probes() {
  local first_ip=$1
  rm -rf "$XDG_CONFIG_HOME"
  "$halvane" --probe --speaker "$first_ip" > "$work/report.txt"
  grep -q '^Discovered ' "$work/report.txt" || { echo "probe.sh: the warm-up probe failed" >&2; exit 1; }
  for _ in $(seq "$runs"); do
    local start end
    start=$(now_ms)
    "$halvane" --probe > /dev/null
    end=$(now_ms)
    echo $(( end - start ))
  done | median
}

printf '%-9s %-7s %14s %14s %12s %7s\n' speakers groups "0 ms (start)" "25 ms" "floor" ratio
third=25
for count in 4 16 32; do
  subnet=127.0.$third
  third=$(( third + 1 ))
  start_household "$count" "$subnet" 0
  base=$(time_probes "$subnet.1")
  groups=$(head -1 "$work/report.txt" | awk '{ print $2 }')
  stop_household
  start_household "$count" "$subnet" 25
  slow=$(time_probes "$subnet.1")
  stop_household
  awk -v n="$count" -v g="$groups" -v b="$base" -v s="$slow" 'BEGIN {
    floor = 75 + b
    printf "%-9d %-7d %11.1f ms %11.1f ms %9.1f ms %7.2f\n", n, g, b, s, floor, s / floor }'
done
