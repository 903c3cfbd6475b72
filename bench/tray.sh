#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tray program over time, on the demo household and on simulated households of 4, 16, 32
# and 100 speakers (25 ms per answer): resident memory after start and after opening the panel
# 20 times; requests per poll with the panel closed and open (from the household's request
# log); wake-ups (context switches of all its threads) and CPU per idle minute, measured with
# the panel closed over a 20 s window from 7 s after the start (after the update check that
# runs once 5 s after the start, before the first 30 s poll) and scaled to a minute; and the
# median time from a click on the icon to the open panel's first frame over the 20 openings
# (the program's own debug line).
#
# With EVENT_CASES set (e.g. "live blocked off"), it measures instead the requests per minute
# with the panel open over EVENT_WINDOW seconds (default 60), for each household and case:
# events live for all speakers, events blocked for all (granted, no NOTIFY ever arrives), and
# one speaker off (in the topology, answering nothing).
#
# Usage: bench/tray.sh BUILD_DIR [IDLE_SECONDS] [HOUSEHOLDS]   (default "demo 4 16 32 100")
# Runs inside a network namespace of its own (only loopback) with its own X server (Xvfb) and
# tray (trayer), so the program never meets a real network or desktop.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
idle=${2:-20}
households=${3:-demo 4 16 32 100}
halvane=$build/HalvaneApp/halvane
sim=$build/tools/sonos-sim/sonos-sim
for program in "$halvane" "$sim"; do
  [ -x "$program" ] || { echo "tray.sh: $program is not built" >&2; exit 1; }
done
for tool in Xvfb trayer xdotool xwininfo; do
  command -v "$tool" > /dev/null || { echo "tray.sh: $tool is missing (scripts/deps.sh); not run"; exit 0; }
done

if [ -z "${HALVANE_TRAY_BENCH_ISOLATED:-}" ]; then
  export HALVANE_TRAY_BENCH_ISOLATED=1
  if unshare -n true 2>/dev/null; then
    exec unshare -n bash "$0" "$build" "$idle" "$households"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn bash "$0" "$build" "$idle" "$households"
  fi
  echo "tray.sh: cannot make a private network namespace (needs root or user namespaces); not run" >&2
  exit 1
fi
ip link set lo up

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
unset WAYLAND_DISPLAY XAUTHORITY
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
export QT_QPA_PLATFORM=xcb

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 2> "$work/xvfb.err" &
pids+=($!)
exec 3>&-
for _ in $(seq 500); do [ -s "$work/display" ] && break; sleep 0.01; done
[ -s "$work/display" ] || { echo "tray.sh: Xvfb did not start: $(cat "$work/xvfb.err")" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")
trayer --edge top --align right --widthtype request --height 24 --SetDockType true --transparent false \
  2> "$work/trayer.err" &
pids+=($!)

# The icon's centre "x y", once the program's window named "Halvane" sits in the tray.
icon_centre() {
  xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Halvane": .* \([0-9]*\)x\([0-9]*\)+-\?[0-9]*+-\?[0-9]* *+\([0-9]*\)+\([0-9]*\) *$/\2 \3 \4 \5/p' \
    | awk '$1 > 4 && $1 < 64 && $2 < 64 && $4 < 24 { print int($3 + $1 / 2), int($4 + $2 / 2); exit }'
}

click() { xdotool mousemove "$1" "$2" click 1; }

# The panel is the program's 320-wide window; shown while it is viewable.
panel_shown() {
  local id
  for id in $(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Halvane": .* 320x[0-9]*+.*/\1/p'); do
    xwininfo -id "$id" | grep -q 'IsViewable' && return 0
  done
  return 1
}
# Clicks the icon until the panel is shown (1) or gone (0).
toggle_panel() {
  local want=$1 i
  for i in 1 2 3 4 5; do
    click "$x" "$y"
    for _ in $(seq 100); do
      if panel_shown; then [ "$want" = 1 ] && return 0; else [ "$want" = 0 ] && return 0; fi
      sleep 0.05
    done
  done
  echo "tray.sh: the panel did not $([ "$want" = 1 ] && echo open || echo close)" >&2
  return 1
}

rss_mib() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# Context switches of all the process's threads so far, and its CPU time in ms.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n }'; }
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "/proc/$1/stat"; }

parts=4
sim_pids=()
start_household() {
  local count=$1 subnet=$2 part
  shift 2
  "$sim" --generate "$count" --subnet "$subnet" \
    | sed 's/"id": "RINCON/"latencyMs": 25, "id": "RINCON/' > "$work/household.json"
  sim_pids=()
  for part in $(seq 0 $((parts - 1))); do
    : > "$work/log.$part"
    "$sim" "$work/household.json" --part "$part/$parts" --log "$work/log.$part" "$@" > "$work/sim.$part.out" 2>&1 &
    sim_pids+=($!)
    pids+=($!)
  done
  for part in $(seq 0 $((parts - 1))); do
    for _ in $(seq 500); do grep -q ':1400' "$work/sim.$part.out" && break; sleep 0.01; done
  done
}
stop_household() {
  for pid in "${sim_pids[@]}"; do kill "$pid"; wait "$pid" 2>/dev/null || true; done
  sim_pids=()
}
requests() { cat "$work"/log.* | grep -c '"type":"request"' || true; }

# Waits (at most $2 seconds, default 20) until the request count has changed and then stayed
# put for half a second.
settled_requests() {
  local before=$1 now last
  for _ in $(seq $(( ${2:-20} * 20 ))); do
    now=$(requests)
    [ "$now" -ne "$before" ] && break
    sleep 0.05
  done
  last=-1
  while [ "$now" -ne "$last" ]; do last=$now; sleep 0.5; now=$(requests); done
  echo "$now"
}

if [ -n "${EVENT_CASES:-}" ]; then
  window=${EVENT_WINDOW:-60}
  printf '%-10s %-8s %14s\n' household case "req/min open"
  third=60
  for household in $households; do
    [ "$household" = demo ] && continue
    for case in $EVENT_CASES; do
      rm -rf "$work/home"
      mkdir -p "$work/home"
      subnet=127.0.$third
      third=$((third + 1))
      "$sim" --generate "$household" --subnet "$subnet" > "$work/ids.json"
      # The third room: neither the TV room nor the first group's coordinator.
      off=$(grep -o '"id": "RINCON_[0-9A-F]*"' "$work/ids.json" | sed -n '3s/.*"\(RINCON_[0-9A-F]*\)"/\1/p')
      case $case in
        live) start_household "$household" "$subnet" ;;
        blocked) start_household "$household" "$subnet" --no-notify all ;;
        off) start_household "$household" "$subnet" --off "$off" ;;
        *) echo "tray.sh: unknown case $case" >&2; exit 2 ;;
      esac
      HOME=$work/home XDG_CONFIG_HOME=$work/home/config "$halvane" --speaker "$subnet.1" > /dev/null \
        2> "$work/halvane.err" &
      app=$!
      pids+=($app)
      icon=""
      for _ in $(seq 500); do icon=$(icon_centre); [ -n "$icon" ] && break; sleep 0.02; done
      [ -n "$icon" ] || { echo "tray.sh: no tray icon: $(cat "$work/halvane.err")" >&2; exit 1; }
      # shellcheck disable=SC2086
      set -- $icon
      x=$1 y=$2
      settled_requests 0 > /dev/null
      toggle_panel 1
      # The opening's refresh and the subscriptions it makes are not part of the steady state.
      sleep 8
      before=$(requests)
      sleep "$window"
      after=$(requests)
      toggle_panel 0
      kill "$app"; wait "$app" 2>/dev/null || true
      stop_household
      awk -v h="$household" -v c="$case" -v n="$((after - before))" -v w="$window" \
        'BEGIN { printf "%-10s %-8s %14.0f\n", h, c, n * 60 / w }'
    done
  done
  exit 0
fi

printf '%-10s %10s %12s %14s %12s %12s %12s %10s\n' household "RSS start" "RSS 20 opens" "req/poll closed" "req/poll open" \
  "wake-ups/min" "CPU/min" "open (ms)"
export QT_LOGGING_RULES="halvane.tray.debug=true"
third=60
for household in $households; do
  rm -rf "$work/home"
  mkdir -p "$work/home"
  if [ "$household" = demo ]; then
    HOME=$work/home XDG_CONFIG_HOME=$work/home/config "$halvane" --demo > /dev/null 2> "$work/halvane.err" &
  else
    subnet=127.0.$third
    third=$((third + 1))
    start_household "$household" "$subnet"
    HOME=$work/home XDG_CONFIG_HOME=$work/home/config "$halvane" --speaker "$subnet.1" > /dev/null \
      2> "$work/halvane.err" &
  fi
  app=$!
  pids+=($app)
  launched=$(date +%s%N)
  icon=""
  for _ in $(seq 500); do icon=$(icon_centre); [ -n "$icon" ] && break; sleep 0.02; done
  [ -n "$icon" ] || { echo "tray.sh: no tray icon: $(cat "$work/halvane.err")" >&2; exit 1; }
  # shellcheck disable=SC2086
  set -- $icon
  x=$1 y=$2
  closed=- open=-
  [ "$household" = demo ] || settled_requests 0 > /dev/null
  sleep 2
  rss_start=$(rss_mib "$app")

  # Idle with the panel closed: no poll falls into this window (the next is 30 s after the first).
  sleep "$(awk -v t="$(( $(date +%s%N) - launched ))" 'BEGIN { w = 7 - t / 1e9; print (w > 0) ? w : 0 }')"
  s0=$(switches "$app") c0=$(cpu_ms "$app")
  sleep "$idle"
  s1=$(switches "$app") c1=$(cpu_ms "$app")

  if [ "$household" != demo ]; then
    before=$(requests)
    closed=$(( $(settled_requests "$before") - before ))
    toggle_panel 1
    after_open=$(settled_requests "$(requests)")
    # With the household's events live the polls keep their 30 s cadence while the panel is
    # open: the next one may be that far away.
    open=$(( $(settled_requests "$after_open" 35) - after_open ))
    toggle_panel 0
  fi
  for _ in $(seq 20); do
    toggle_panel 1; sleep 0.3
    toggle_panel 0; sleep 0.3
  done
  sleep 2
  rss_after=$(rss_mib "$app")
  open_ms=$(sed -n 's/.*panel open: first frame after \([0-9.]*\) ms.*/\1/p' "$work/halvane.err" | tail -n 20 | sort -n \
    | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  kill "$app"; wait "$app" 2>/dev/null || true
  [ "$household" = demo ] || stop_household
  awk -v h="$household" -v rs="$rss_start" -v ra="$rss_after" -v c="$closed" -v o="$open" -v s="$((s1 - s0))" \
    -v cpu="$((c1 - c0))" -v w="$idle" -v om="$open_ms" 'BEGIN {
    printf "%-10s %6.1f MiB %8.1f MiB %14s %13s %12.0f %9.0f ms %10s\n", h, rs, ra, c, o, s * 60 / w, cpu * 60 / w, om }'
done
