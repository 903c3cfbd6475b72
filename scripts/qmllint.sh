#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lints the QML module (its HalvaneAppLib_qmllint target) in a configured build tree and fails
# on any finding beyond the committed baseline (findings Qt 6.4's qmllint reports on code that
# is right). Line numbers are left out so that edits elsewhere in a file do not matter.
#   scripts/qmllint.sh BUILD_DIR            check
#   scripts/qmllint.sh BUILD_DIR --update   rewrite the baseline from the current findings
set -uo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
dir=${1:?usage: qmllint.sh BUILD_DIR [--update]}
baseline=scripts/qmllint-baseline.txt
output=$(cmake --build "$dir" --target HalvaneAppLib_qmllint 2>&1)
status=$?
root=$(pwd)
findings=$(printf '%s\n' "$output" | sed -n -E "s|^Warning: ${root}/([^:]+):[0-9]+:[0-9]+: (.*)$|\1: \2|p" | sort)
if [ $status -ne 0 ] && [ -z "$findings" ]; then
  printf '%s\n' "$output"
  echo "qmllint: the lint target failed without findings"
  exit 1
fi
if [ "${2:-}" = "--update" ]; then
  printf '%s\n' "$findings" | sed '/^$/d' >"$baseline"
  echo "qmllint: baseline written ($(wc -l <"$baseline") findings)"
  exit 0
fi
new=$(comm -23 <(printf '%s\n' "$findings" | sed '/^$/d') <(sort "$baseline"))
gone=$(comm -13 <(printf '%s\n' "$findings" | sed '/^$/d') <(sort "$baseline"))
if [ -n "$gone" ]; then
  echo "qmllint: fixed since the baseline (shrink it with scripts/qmllint.sh $dir --update):"
  printf '%s\n' "$gone" | sed 's/^/  /'
fi
if [ -n "$new" ]; then
  echo "qmllint: new findings:"
  printf '%s\n' "$new" | sed 's/^/  /'
  printf '%s\n' "$output" | grep -E '^(Warning|Info):' -A2
  exit 1
fi
echo "qmllint: no findings beyond the baseline ($(printf '%s\n' "$findings" | sed '/^$/d' | wc -l) known)"
