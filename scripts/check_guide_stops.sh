#!/usr/bin/env bash
# Fails when a stop the guide (docs/ARCHITECTURE.md) or the seam table of
# docs/design/app.md names is not in the code, and when the guide grows past
# 500 lines or holds a line over 400 characters (design notes belong in
# docs/design/).
# A stop is a backticked `path.ext:Name` or `path.ext:Class::Name` with the
# path relative to src/ (`app/atlas_run.cpp:K_KovraCreateAtlas`). Each must
# name a file under src/ that holds "Name(" as a definition or declaration;
# for Class::Name, "Class::Name(" or a class Class with "Name(" in the file.
# Prints every failure and exits 1; needs only bash, find, grep and awk.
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

# Every stop in one awk pass over the files they name (a grep or two a stop
# cost some 200 processes): the files under src/ first, then the stops.
count=$(printf '%s\n' "$stops" | grep -c .)
bad=0
{ find -L src -type f -print; echo; printf '%s\n' "$stops"; } | awk '
  BEGIN { files = 1 }
  files && $0 == "" { files = 0; next }
  files { isFile[$0] = 1; next }
  NF < 2 { next }
  {
    where = $1; stop = $2
    path = stop; sub(/:.*/, "", path)
    name = stop; sub(/^[^:]*:/, "", name)
    file = "src/" path
    if (!(file in isFile)) {
      print "guide_stops: " where ": " stop ": no file " file
      bad = 1
      next
    }
    func_ = name; sub(/.*::/, "", func_)
    if (!(file in lines)) {
      n = 0
      while ((getline l < file) > 0) text[file, ++n] = l
      close(file)
      lines[file] = n
    }
    n = lines[file]
    if (func_ == name) {
      re = "(^|[^A-Za-z0-9_])" func_ "\\("
      for (i = 1; i <= n; i++) if (text[file, i] ~ re) next
    } else {
      class = name; sub(/::[^:]*$/, "", class); sub(/.*::/, "", class)
      for (i = 1; i <= n; i++) if (index(text[file, i], name "(")) next
      classRe = "(class|struct)[[:space:]]+" class "([^A-Za-z0-9_]|$)"
      funcRe = "(^|[^A-Za-z0-9_:])" func_ "\\("
      hasClass = hasFunc = 0
      for (i = 1; i <= n; i++) {
        if (text[file, i] ~ classRe) hasClass = 1
        if (text[file, i] ~ funcRe) hasFunc = 1
      }
      if (hasClass && hasFunc) next
    }
    print "guide_stops: " where ": " stop ": no definition or declaration of " name "( in " file
    bad = 1
  }
  END { exit bad }' || bad=1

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
