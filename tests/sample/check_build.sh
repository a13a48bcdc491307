#!/usr/bin/env bash
# The main job end to end: p3r (from a program folder of its own) runs
# data/sample/build.spl into a fresh folder (encoding and pack mode given),
# then the saved archive sample.sdt is checked by the atlas test
# QzSampleTest.SavedSampleArchive.
# Usage: check_build.sh <p3r> <atlas_tests> <Enc> <Pack>
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
p3r=$1 atlas_tests=$2 enc=$3 pack=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
t0=$(date +%s.%N)
"$src/tests/app/program_folder.sh" "$p3r" "Run=$src/data/sample/build.spl" "Out=$out/sample-atlas" "Enc=$enc" "Pack=$pack"
t1=$(date +%s.%N)
test -f "$out/sample-atlas/index.htm" || { echo "no index.htm written"; exit 1; }
test -f "$out/sample.sdt" || { echo "no sample.sdt written"; exit 1; }
echo "sample atlas (Enc=$enc Pack=$pack): $(du -sb "$out/sample-atlas" | cut -f1) bytes," \
  "$(find "$out/sample-atlas" -type f | wc -l) files, run $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s"
P3_SAMPLE_SDT=$out/sample.sdt "$atlas_tests" --gtest_filter=QzSampleTest.SavedSampleArchive
