#!/usr/bin/env bash
# Fails when a stop the guide (docs/ARCHITECTURE.md) names is not in the code.
# A stop is a backticked `path.ext:Name` or `path.ext:Class::Name` with the
# path relative to src/ (`app/atlas_run.cpp:K_KovraCreateAtlas`). Each must
# name a file under src/ that holds "Name(" as a definition or declaration;
# for Class::Name, "Class::Name(" or a class Class with "Name(" in the file.
# Prints every failure and exits 1; needs only bash, grep and awk.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
doc=docs/ARCHITECTURE.md
[ -f "$doc" ] || { echo "guide_stops: $doc not found"; exit 1; }

stops=$(awk '{
    line = $0
    while (match(line, /`[^`]+`/)) {
      tok = substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, RSTART + RLENGTH)
      if (tok ~ /^[A-Za-z0-9_\/.-]+\.[A-Za-z]+:[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)*$/)
        print FNR " " tok
    }
  }' "$doc")

bad=0
count=0
while read -r lineno stop; do
  [ -n "$stop" ] || continue
  count=$((count + 1))
  path=${stop%%:*}
  name=${stop#*:}
  file=src/$path
  if [ ! -f "$file" ]; then
    echo "guide_stops: $doc:$lineno: $stop: no file $file"
    bad=1
    continue
  fi
  func=${name##*::}
  if [ "$func" = "$name" ]; then
    grep -Eq "(^|[^A-Za-z0-9_])${func}\(" "$file" && continue
  else
    class=${name%::*}
    grep -Fq "${name}(" "$file" && continue
    if grep -Eq "(class|struct)[[:space:]]+${class##*::}([^A-Za-z0-9_]|$)" "$file" &&
       grep -Eq "(^|[^A-Za-z0-9_:])${func}\(" "$file"; then
      continue
    fi
  fi
  echo "guide_stops: $doc:$lineno: $stop: no definition or declaration of ${name}( in $file"
  bad=1
done <<< "$stops"

if [ "$count" -eq 0 ]; then
  echo "guide_stops: no file:function stops found in $doc"
  bad=1
fi
exit $bad
