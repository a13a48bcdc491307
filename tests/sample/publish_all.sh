#!/usr/bin/env bash
# Publishes the sample atlas once in every encoding (0..3) and pack mode
# (0..2) with p3r Run=data/sample/build.spl, into <folder>/enc<E>-pack<P>/
# (sample-atlas/index.htm and sample.sdt); sample.views.* open them all.
# Usage: publish_all.sh <p3r> <folder>
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
p3r=$1 dir=$2
rm -rf "$dir"
for enc in 0 1 2 3; do
  for pack in 0 1 2; do
    out=$dir/enc$enc-pack$pack
    mkdir -p "$out"
    t0=$(date +%s.%N)
    "$p3r" "Run=$src/data/sample/build.spl" "Out=$out/sample-atlas" "Enc=$enc" "Pack=$pack" >/dev/null
    test -f "$out/sample-atlas/index.htm" || { echo "enc $enc pack $pack: no index.htm written"; exit 1; }
    echo "enc $enc pack $pack: published in $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s"
  done
done
