#!/usr/bin/env bash
# A user's table with codes the code space lacks (tests/fixtures/tables/
# unknown_codes.csv) imported and published by p3r in batch mode, then
# opened in chromium by published_page.js: the atlas shows the known
# territories and no bar or row for the unknown codes.
# Usage: check_tables_page.sh <p3r> <node>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
p3r=$1 node=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
tables=$src/tests/fixtures/tables
(cd "$out" && "$p3r" "Run=$tables/import_table.spl" "Table=$tables/unknown_codes.csv" \
  "Ini=$src/data/sample/settings.ini" Kind=0 "Out=$out/atlas" >/dev/null)
grep -q 'site 0' "$out/out.txt"
"$node" "$here/published_page.js" "$out/atlas" 'Население' 'Афганистан' 'Албания' 'Россия'
