#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `halvane --probe` against simulated households of 4, 16, 32 and 100 speakers whose
# every answer takes 25 ms, with a warm address cache. A probe needs two round trips one
# after the other (topology; then every state read at once, the TV room's equaliser reads
# included), so its floor is 50 ms plus what the process costs without any latency. That
# second part is measured, not guessed: the same probe against the same household answering
# at once (process start, Qt and network set-up, parsing, printing). The ratio
#     median(25 ms household) / (50 ms + median(0 ms household))
# stays near 1 when the reads really overlap, however large the household. Both households
# run side by side and the probes alternate between them, so that the two medians are taken
# on the same machine at the same time.
#
# The household is served by $parts processes (sonos-sim --part), so that it is not what is
# measured; "sim alone" shows how fast it answers a snapshot's worth of reads without the
# client (bench/sim_load: three reads per speaker at once, 25 ms latency, until the last
# answer) and the CPU the household spent on them. From the household's request log:
# requests per probe, and when the first state read arrived after the topology answer
# (median of a few probes).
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
  # shellcheck disable=SC2086
  if [ -n "$sim_pid" ]; then kill $sim_pid 2>/dev/null || true; wait $sim_pid 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
parts=4
logged_runs=5
sim_load=$build/bench/sim_load
export HOME=$work DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
unset DISPLAY WAYLAND_DISPLAY

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Serves a generated household of $1 speakers on subnet $2 with $3 ms per answer, in $parts
# processes named $4, each logging the requests it gets to $work/$4.log.N.
start_household() {
  local count=$1 subnet=$2 latency=$3 name=$4 part
  "$sim" --generate "$count" --subnet "$subnet" \
    | sed "s/\"id\": \"RINCON/\"latencyMs\": $latency, \"id\": \"RINCON/" > "$work/$name.household.json"
  for part in $(seq 0 $((parts - 1))); do
    "$sim" "$work/$name.household.json" --part "$part/$parts" --log "$work/$name.log.$part" \
      > "$work/$name.sim.$part.out" 2> "$work/$name.sim.$part.err" &
    sim_pid="$sim_pid $!"
  done
  for part in $(seq 0 $((parts - 1))); do
    for _ in $(seq 500); do
      grep -q ':1400' "$work/$name.sim.$part.out" 2>/dev/null && break
      sleep 0.01
    done
    grep -q ':1400' "$work/$name.sim.$part.out" \
      || { echo "probe.sh: the household did not start: $(cat "$work/$name.sim.$part.err")" >&2; exit 1; }
  done
}

stop_household() {
  # shellcheck disable=SC2086
  kill $sim_pid; wait $sim_pid 2>/dev/null || true; sim_pid=""
}

clear_logs() { for part in $(seq 0 $((parts - 1))); do : > "$work/slow.log.$part"; done; }

# Request lines ("ms action") of the given logs (all parts of the slow household by default)
# in arrival order.
logged() { if [ $# -eq 0 ]; then set -- "$work"/slow.log.*; fi; cat "$@" | sed -n 's/.*"action":"\([A-Za-z]*\)".*"ms":\([0-9]*\).*/\2 \1/p' | sort -n; }

# CPU time (ms) the household's processes have used so far.
household_cpu() {
  local total=0 pid
  for pid in $sim_pid; do total=$(( total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat") )); done
  echo $(( total * 1000 / $(getconf CLK_TCK) ))
}

# A probe against the household whose address cache is in config dir $1, in ms.
probe_ms() {
  local start end
  start=$(now_ms)
  XDG_CONFIG_HOME=$1 "$halvane" --probe > /dev/null
  end=$(now_ms)
  echo $(( end - start ))
}

# $runs pairs "0 ms  25 ms" of probes, one against each household in turn, so that a machine
# that is busier for a while slows both alike; a first, unmeasured probe of each warms its
# cache (config dirs $work/base and $work/slow).
time_probe_pairs() {
  local name
  for name in base slow; do
    rm -rf "${work:?}/$name"
    XDG_CONFIG_HOME=$work/$name "$halvane" --probe --speaker "$([ $name = base ] && echo "$1" || echo "$2")" \
      > "$work/report.txt"
    grep -q '^Discovered ' "$work/report.txt" || { echo "probe.sh: the warm-up probe failed" >&2; exit 1; }
  done
  for _ in $(seq "$runs"); do
    echo "$(probe_ms "$work/base") $(probe_ms "$work/slow")"
  done
}

printf '%-9s %-7s %14s %14s %12s %7s %10s %12s %22s\n' speakers groups "0 ms (start)" "25 ms" "floor" ratio \
  "requests" "first read" "sim alone (cpu)"
third=25
for count in 4 16 32 100; do
  subnet=127.0.$third
  slow_subnet=127.0.$(( third + 4 ))
  third=$(( third + 1 ))
  start_household "$count" "$subnet" 0 base
  start_household "$count" "$slow_subnet" 25 slow
  time_probe_pairs "$subnet.1" "$slow_subnet.1" > "$work/pairs"
  base=$(awk '{ print $1 }' "$work/pairs" | median)
  slow=$(awk '{ print $2 }' "$work/pairs" | median)
  groups=$(head -1 "$work/report.txt" | awk '{ print $2 }')
  # A few more probes, logged: the requests of one, and (median) how long after the topology
  # answer (25 ms after the topology request arrived) the first state read arrived, both at
  # the part that serves the first speaker (each part counts time from its own start).
  first=$(for _ in $(seq "$logged_runs"); do
    clear_logs
    XDG_CONFIG_HOME=$work/slow "$halvane" --probe > /dev/null
    logged "$work/slow.log.0" | awk '$2 == "GetZoneGroupState" && !t { t = $1 } $2 != "GetZoneGroupState" && t && !f { f = $1 }
      END { print f - t - 25 }'
  done | median)
  requests=$(logged | wc -l)
  cpu_before=$(household_cpu)
  alone=$("$sim_load" "$slow_subnet" "$count" 3 | sed -n 's/.*last \([0-9]*\) ms.*/\1/p')
  alone_cpu=$(( $(household_cpu) - cpu_before ))
  stop_household
  awk -v n="$count" -v g="$groups" -v b="$base" -v s="$slow" -v r="$requests" -v f="$first" -v a="$alone" \
    -v c="$alone_cpu" 'BEGIN {
    floor = 50 + b
    printf "%-9d %-7d %11.1f ms %11.1f ms %9.1f ms %7.2f %10d %9d ms %12d ms (%d ms)\n", n, g, b, s, floor, s / floor, r,
      f, a, c }'
done
