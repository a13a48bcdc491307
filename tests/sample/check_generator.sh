#!/usr/bin/env bash
# Runs the sample generator (data/sample/tools/make-sample.mjs) into a fresh
# folder and compares what it writes with the committed files byte for byte;
# the indicator table it writes is checked against known public figures
# (known_figures.mjs), which the byte comparison alone cannot catch.
# Installs the generator's pinned packages first when they are missing or
# their lock file changed (scripts/sample_npm).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
node=${1:-node}
tools=$src/data/sample/tools
"$src/scripts/sample_npm" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$node" "$tools/make-sample.mjs" "$out"
status=0
for f in data/maps/world.txt data/tiblo/world-cs.sdt data/tiblo/world-map.sdt \
         data/sample/indicators.csv data/sample/SOURCES.md; do
  if ! cmp "$out/$f" "$src/$f"; then
    echo "differs from the generator's output: $f"
    status=1
  fi
done
if ! "$node" "$src/tests/sample/known_figures.mjs" "$out/data/sample/indicators.csv"; then
  status=1
fi
# nothing else written
extra=$(cd "$out" && find . -type f | sort | grep -v -x -e ./data/maps/world.txt -e ./data/tiblo/world-cs.sdt \
  -e ./data/tiblo/world-map.sdt -e ./data/sample/indicators.csv -e ./data/sample/SOURCES.md || true)
if [ -n "$extra" ]; then
  echo "unexpected files: $extra"
  status=1
fi
exit $status
