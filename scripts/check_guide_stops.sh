#!/usr/bin/env bash
# Fails when a stop the guide (docs/ARCHITECTURE.md) or the seam table of
# docs/design/app.md names is not in the code, and when the guide grows past
# 500 lines or holds a line over 400 characters (design notes belong in
# docs/design/).
# A stop is a backticked `path.ext:Name` or `path.ext:Class::Name` with the
# path relative to src/ (`app/atlas_run.cpp:K_KovraCreateAtlas`). Each must
# name a file under src/ that holds "Name(" as a definition or declaration;
# for Class::Name, "Class::Name(" or a class Class with "Name(" in the file.
# Prints every failure and exits 1; needs only bash, grep and awk.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
doc=docs/ARCHITECTURE.md
seams=docs/design/app.md
for f in "$doc" "$seams"; do
  [ -f "$f" ] || { echo "guide_stops: $f not found"; exit 1; }
done
max_lines=500
max_chars=400

stops=$(awk '{
    line = $0
    while (match(line, /`[^`]+`/)) {
      tok = substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, RSTART + RLENGTH)
      if (tok ~ /^[A-Za-z0-9_\/.-]+\.[A-Za-z]+:[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)*$/)
        print FILENAME ":" FNR " " tok
    }
  }' "$doc" "$seams")

bad=0
count=0
while read -r where stop; do
  [ -n "$stop" ] || continue
  count=$((count + 1))
  path=${stop%%:*}
  name=${stop#*:}
  file=src/$path
  if [ ! -f "$file" ]; then
    echo "guide_stops: $where: $stop: no file $file"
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
  echo "guide_stops: $where: $stop: no definition or declaration of ${name}( in $file"
  bad=1
done <<< "$stops"

lines=$(wc -l < "$doc")
if [ "$lines" -gt "$max_lines" ]; then
  echo "guide_stops: $doc has $lines lines, more than $max_lines: move design notes into docs/design/"
  bad=1
fi
# characters, not bytes: the guide is UTF-8 with Russian captions
long=$(LC_ALL=C.UTF-8 bash -c 'n=0; while IFS= read -r l || [ -n "$l" ]; do n=$((n + 1)); [ ${#l} -gt "$2" ] && echo "$1:$n: ${#l} characters"; done < "$1"' _ "$doc" "$max_chars")
if [ -n "$long" ]; then
  printf 'guide_stops: a line over %s characters (move it into docs/design/):\n%s\n' "$max_chars" "$long"
  bad=1
fi

if [ "$count" -eq 0 ]; then
  echo "guide_stops: no file:function stops found in $doc"
  bad=1
fi
exit $bad
