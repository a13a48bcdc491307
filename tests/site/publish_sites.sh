#!/usr/bin/env bash
# Publishes the atlases the reader tests open, with the program itself:
# the sample (p3r Run=data/sample/build.spl, Pack=2) into <out>/sample and a
# generated large atlas (large_atlas.js: territories and indicators given)
# into <out>/large, each from a program folder of its own (a link to the
# built program and a copy of its ini; the large one names the generated
# code space, map description and map folder).
# Usage: publish_sites.sh <p3r> <node> <out> [territories] [indicators]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
exe=$(readlink -f "$1") node=$2 out=$3 n=${4:-5000} m=${5:-8}
rm -rf "$out"
mkdir -p "$out"
# program folder <dir> from the ini <ini>: dump and SPL binary files inside it
prog() {
  mkdir -p "$1"
  ln -s "$exe" "$1/p3r"
  LC_ALL=C sed -e "s|(##Exe#)p3r_log\.txt|$1/p3r_log.txt|" -e "s|(##Exe#)p3r_units\.sdb|$1/p3r_units.sdb|" "$2" >"$1/p3r.ini"
  grep -q "^DumpFile=$1/p3r_log.txt" "$1/p3r.ini" || { echo "publish_sites.sh: no DumpFile line to move"; exit 2; }
}
t0=$(date +%s.%N)
prog "$out/prog-sample" "$(dirname "$exe")/p3r.ini"
"$out/prog-sample/p3r" "Run=$src/data/sample/build.spl" "Out=$out/sample/atlas" Enc=0 Pack=2 >"$out/sample.log" 2>&1 ||
  { cat "$out/sample.log"; exit 1; }
test -f "$out/sample/atlas/index.htm" || { echo "the sample: no index.htm"; exit 1; }
"$node" "$here/large_atlas.js" "$out/large-src" "$(dirname "$exe")/p3r.ini" "$n" "$m" >/dev/null
prog "$out/prog-large" "$out/large-src/p3r.ini"
"$out/prog-large/p3r" "Run=$src/data/sample/build.spl" "In=$out/large-src/large.csv" "Ini=$out/large-src/large.ini" \
  "Out=$out/large/atlas" Enc=0 Pack=2 >"$out/large.log" 2>&1 || { cat "$out/large.log"; exit 1; }
test -f "$out/large/atlas/index.htm" || { echo "the large atlas: no index.htm"; exit 1; }
# the builder's legend check reads the scales as the page does: the large
# atlas's fine-valued shares (legend texts at the bounds' decimals) and the
# sample warn of nothing
for log in "$out/sample.log" "$out/large.log"; do
  if grep -a 'ПРЕДУПРЕЖДЕНИЕ: в легенде\|ПРЕДУПРЕЖДЕНИЕ: шкала' "$log"; then echo "a legend warning in $log"; exit 1; fi
done
echo "published in $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
