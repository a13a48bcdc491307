#!/usr/bin/env bash
# Remakes the clipping benchmark's map data by hand (not run by CI, not
# committed): every ring of Natural Earth countries-10m from npm world-atlas
# 2.0.2, converted with ogr2ogr (Debian gdal-bin) and written as plain text
# beside this script: per ring its point count, then one "X Y" line a point.
# Without the file the benchmark generates rings of the same shape.
# Usage: bench/geo/make_countries.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v ogr2ogr >/dev/null || { echo "make_countries: ogr2ogr (gdal-bin) is needed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent world-atlas@2.0.2 >/dev/null && tar xzf world-atlas-2.0.2.tgz)
ogr2ogr -f CSV "$tmp/countries.csv" "$tmp/package/countries-10m.json" countries -explodecollections \
  -lco GEOMETRY=AS_WKT -nlt POLYGON
# Each WKT polygon: "((x y,x y,...),(...))"; every ring, holes included.
node -e '
  const fs = require("fs");
  const out = [];
  for (const m of fs.readFileSync(process.argv[1], "utf8").matchAll(/\(([-0-9. ,e]+)\)/g)) {
    const pts = m[1].split(",").map(s => s.trim()).filter(Boolean);
    out.push(String(pts.length), ...pts);
  }
  fs.writeFileSync(process.argv[2], out.join("\n") + "\n");
' "$tmp/countries.csv" "$here/countries-10m.rings"
echo "make_countries: $(grep -c -v " " "$here/countries-10m.rings") rings written to $here/countries-10m.rings"
