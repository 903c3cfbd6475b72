#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file we write names its licence in its first lines (after a shebang).
# scripts/spdx.sh checks; scripts/spdx.sh --add writes the line where it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
tag='SPDX-License-Identifier: GPL-3.0-or-later'
add=${1:-}
missing=0
while IFS= read -r -d '' f; do
  head -n 3 "$f" | grep -qF "$tag" && continue
  if [ "$add" != --add ]; then
    echo "no licence line: $f"
    missing=1
    continue
  fi
  case "$f" in
    *.cpp | *.h | *.qml) line="// $tag" ;;
    *) line="# $tag" ;;
  esac
  if head -n 1 "$f" | grep -q '^#!'; then
    { head -n 1 "$f"; echo "$line"; tail -n +2 "$f"; } >"$f.spdx"
  else
    { echo "$line"; cat "$f"; } >"$f.spdx"
  fi
  chmod --reference="$f" "$f.spdx"
  mv "$f.spdx" "$f"
done < <(git ls-files -z '*.cpp' '*.h' '*.qml' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' '.ci/run' 'Makefile')
exit $missing
