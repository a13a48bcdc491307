#!/usr/bin/env bash
# Fails when a layer includes a header of a layer above it.
# Order of layers, lowest first; a layer may include itself and those before it.
set -u
root=${1:-$(dirname "$0")/..}
order="platform base geom tree spl forms codes atlas geo draw comp raster editors app"
# One pass over every quoted include with a folder: the including file's
# layer (src/<layer>/...) against the included header's (<layer>/...).
grep -rn '#include *"[^"]*/' "$root"/src --include='*.h' --include='*.cpp' |
  awk -v order="$order" -v src="$root/src/" '
    BEGIN { n = split(order, o, " "); for (i = 1; i <= n; i++) rank[o[i]] = i }
    {
      file = $0; sub(/:[0-9]+:.*/, "", file)
      rel = substr(file, length(src) + 1); layer = rel; sub(/\/.*/, "", layer)
      if (!(layer in rank)) next
      inc = $0; sub(/^[^"]*"/, "", inc); tgt = inc; sub(/\/.*/, "", tgt)
      if ((tgt in rank) && rank[tgt] > rank[layer]) {
        print "layering: " file " includes " tgt " (above " layer ")"; bad = 1
      }
    }
    END { exit bad }'
