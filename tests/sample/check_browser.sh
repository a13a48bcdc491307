#!/usr/bin/env bash
# The sample atlas in a browser: p3r (from a program folder of its own)
# publishes it with data/sample/build.spl (encoding and pack mode given)
# into a fresh folder, then browser_check.js opens it in chromium or
# firefox; screenshots go to the artifacts folder.
# Usage: check_browser.sh <p3r> <node> chromium|firefox <Enc> <Pack> <artifacts>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
p3r=$1 node=$2 browser=$3 enc=$4 pack=$5 artifacts=$6
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$src/tests/app/program_folder.sh" "$p3r" "Run=$src/data/sample/build.spl" "Out=$out/sample-atlas" "Enc=$enc" "Pack=$pack" >/dev/null
"$node" "$here/browser_check.js" "$browser" "$out/sample-atlas" "$artifacts/enc$enc-pack$pack"
