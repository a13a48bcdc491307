#!/usr/bin/env bash
# Fails when a layer includes a header of a layer above it.
# Order of layers, lowest first; a layer may include itself and those before it.
set -u
root=${1:-$(dirname "$0")/..}
order=(platform base geom tree spl forms codes atlas geo draw comp raster editors app)
rank() { local i; for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
bad=0
for dir in "$root"/src/*/; do
  layer=$(basename "$dir"); r=$(rank "$layer"); [ "$r" -lt 0 ] && continue
  while IFS=: read -r file _ inc; do
    tgt=$(echo "$inc" | sed -E 's/.*#include *"([^/"]+)\/.*/\1/')
    tr=$(rank "$tgt"); [ "$tr" -lt 0 ] && continue
    if [ "$tr" -gt "$r" ]; then echo "layering: $file includes $tgt (above $layer)"; bad=1; fi
  done < <(grep -rn '#include *"[^"]*/' "$dir" --include='*.h' --include='*.cpp' | sed 's/:\([0-9]*\):/:\1:/')
done
exit $bad
