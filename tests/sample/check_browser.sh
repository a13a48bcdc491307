#!/usr/bin/env bash
# The sample atlas in a browser: p3r (from a program folder of its own)
# publishes it with data/sample/build.spl (encoding and pack mode given)
# into a fresh folder, then browser_check.js opens it in chromium or
# firefox; screenshots go to the artifacts folder. Given the folder of
# publish_all.sh (sample.sites: the same program and script, every mode),
# the mode's atlas there is opened instead of publishing it again.
# Usage: check_browser.sh <p3r> <node> chromium|firefox <Enc> <Pack> <artifacts> [<sample sites>]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
p3r=$1 node=$2 browser=$3 enc=$4 pack=$5 artifacts=$6 sites=${7:-}
if [ -n "$sites" ]; then
  atlas=$sites/enc$enc-pack$pack/sample-atlas
  test -f "$atlas/index.htm" || { echo "check_browser.sh: $atlas/index.htm not published"; exit 1; }
else
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  atlas=$out/sample-atlas
  "$src/tests/app/program_folder.sh" "$p3r" "Run=$src/data/sample/build.spl" "Out=$atlas" "Enc=$enc" "Pack=$pack" >/dev/null
fi
"$node" "$here/browser_check.js" "$browser" "$atlas" "$artifacts/enc$enc-pack$pack"
