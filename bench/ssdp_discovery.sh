#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process timing of discovery by SSDP: `halvane --probe` with an empty cache, against the
# simulated household whose first SSDP reply comes after 20 ms, inside a network namespace of
# its own. The probe must stop listening at that reply, not wait out the 1.5 s listening time.
# For comparison it also times the same probe with a warm cache (no discovery at all).
#
#   sudo bench/ssdp_discovery.sh [BUILD_DIR] [RUNS]      (root: it creates a network namespace)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-15}
halvane=$build/HalvaneApp/halvane
sim=$build/tools/sonos-sim/sonos-sim
[ "$(id -u)" -eq 0 ] || { echo "ssdp_discovery.sh: skipped, needs root for its network namespace"; exit 0; }
for f in "$halvane" "$sim"; do [ -x "$f" ] || { echo "missing $f: build first"; exit 2; }; done

ns=halvane-bench-ssdp-$$-0
work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  ip netns delete "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$ns"
ip -n "$ns" link set lo up multicast on
ip -n "$ns" route add 224.0.0.0/4 dev lo

cat >"$work/household.json" <<'JSON'
{ "householdID": "Sonos_HalvaneBenchHousehold0001",
  "groups": [
    { "transportState": "PLAYING", "members": [
        { "id": "RINCON_5CAAFD0C000101400", "name": "Living Room", "ip": "127.0.41.1", "volume": 30 },
        { "id": "RINCON_5CAAFD0C000201400", "name": "Kitchen", "ip": "127.0.41.2", "volume": 20 } ] },
    { "transportState": "STOPPED", "members": [
        { "id": "RINCON_5CAAFD0C000301400", "name": "Office", "ip": "127.0.41.3", "volume": 10 } ] } ] }
JSON

# The simulated household delays only its first reply ever, so each timed probe gets a fresh one.
start_sim() {
  : >"$work/sim.out"
  ip netns exec "$ns" "$sim" "$work/household.json" --ssdp --ssdp-delay 20 --log "$work/sim.log" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 200); do grep -q ':1400' "$work/sim.out" && return 0; sleep 0.02; done
  cat "$work/sim.out" >&2
  exit 1
}
stop_sim() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}

# One probe; prints its wall time in milliseconds (start to exit, which follows the report).
probe_ms() {
  local start end
  start=$(date +%s%N)
  ip netns exec "$ns" env XDG_CONFIG_HOME="$1" HOME="$work" QT_QPA_PLATFORM=offscreen \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" "$halvane" --probe >"$work/probe.out" 2>&1 ||
    { cat "$work/probe.out" >&2; exit 1; }
  end=$(date +%s%N)
  grep -q '^Discovered 2 group' "$work/probe.out" || { cat "$work/probe.out" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}

stats() { sort -n | awk '{ a[NR] = $1 } END { printf "median %d ms, min %d ms, max %d ms (%d runs)\n", a[int((NR + 1) / 2)], a[1], a[NR], NR }'; }

empty=()
for _ in $(seq "$runs"); do
  rm -rf "$work/empty"
  start_sim
  empty+=("$(probe_ms "$work/empty")")
  stop_sim
done
searches=$(grep -c '"type":"msearch"' "$work/sim.log" || true)

mkdir -p "$work/warm/Halvane"
printf '[General]\nHalvane.lastKnownSpeakerIPs=127.0.41.1, 127.0.41.2, 127.0.41.3\n' >"$work/warm/Halvane/Halvane.conf"
warm=()
start_sim
for _ in $(seq "$runs"); do warm+=("$(probe_ms "$work/warm")"); done
stop_sim

echo "empty cache, first SSDP reply after 20 ms: $(printf '%s\n' "${empty[@]}" | stats)"
echo "warm cache, no discovery (process start and the reads): $(printf '%s\n' "${warm[@]}" | stats)"
echo "M-SEARCH received: $searches for $runs empty-cache probes"
