#!/usr/bin/env bash
# Fails, naming it, for each member of a hook table that no code under src/
# assigns, unless scripts/hooks_waiting.txt lists the member (Table.Member)
# or its whole table (Table) with what the program does without it; fails
# as well for a listed member (or a listed table with a member) that some
# code assigns (the list only shrinks), for a listed name no layer declares
# and for a table declared outside a hooks.h.
# A table is one `Table Setter(const Table& hooks);` declaration in a
# src/**/hooks.h; its members are its std::function fields. A member is
# assigned when a file under src/ other than the hooks.h files writes
# `.Member =` (or `.Member[...] =`, a designated initialiser included) and
# names the table or its setter. Needs only bash, grep, sed and awk.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
list=scripts/hooks_waiting.txt
[ -f "$list" ] || { echo "hooks: $list not found"; exit 1; }
bad=0

headers=$(find src -name hooks.h -print | sort)

# Every setter with its table and header, in one pass over the headers:
# "Table Setter(const Table& hooks);" with the same Table twice.
decls=$([ -n "$headers" ] && awk '
  /^[A-Za-z_][A-Za-z0-9_:]* +[A-Za-z_][A-Za-z0-9_]*Hooks? *\(const [A-Za-z_][A-Za-z0-9_:]* *& *[A-Za-z_]+\) *;/ {
    t = $0; sub(/ .*/, "", t)
    s = $0; sub(/^[^ ]+ +/, "", s); sub(/ *\(.*/, "", s)
    p = $0; sub(/^[^(]*\(const /, "", p); sub(/ *&.*/, "", p)
    if (p == t) print s, t, FILENAME
  }' $headers)
[ -n "$decls" ] || { echo "hooks: no hook table found under src/"; exit 1; }

# A table declared in another header is out of the check's sight.
while IFS=: read -r file rest; do
  echo "hooks: $file declares a hook table outside a hooks.h: $(echo "$rest" | sed -E 's/^[0-9]+://')"
  bad=1
done < <(grep -rnE --include='*.h' '^([A-Za-z_][A-Za-z0-9_]*) +[A-Za-z_][A-Za-z0-9_]*Hooks? *\(const \1 *& *[A-Za-z_]+\) *;' src |
  grep -vE '(^|/)hooks\.h:')

# Each table's std::function members: "table member header" lines, in the
# order of the tables, from one pass over the headers (each table's first
# "struct Table {" up to the next "};" of its header).
members=$(awk -v decls="$decls" '
  BEGIN {
    nd = split(decls, D, "\n")
    for (d = 1; d <= nd; d++) {
      split(D[d], w, " ")
      tab[d] = w[2]; hdr[d] = w[3]
    }
  }
  { sub(/\/\/.*/, "") }
  {
    for (d = 1; d <= nd; d++) {
      if (hdr[d] != FILENAME || done[d]) continue
      if (!inside[d]) {
        if ($0 ~ ("^struct " tab[d] " *[{]")) { inside[d] = 1; body[d] = "" }
        continue
      }
      if ($0 ~ /^};/) { done[d] = 1; inside[d] = 0; continue }
      body[d] = body[d] " " $0
    }
  }
  END {
    for (d = 1; d <= nd; d++) {
      if (!done[d]) continue
      n = split(body[d], part, ";")
      for (i = 1; i <= n; i++) {
        p = part[i]
        if (p !~ /std::function/ || p ~ /^[[:space:]]*(using|typedef)[[:space:]]/) continue
        sub(/[[:space:]]*=.*$/, "", p)
        sub(/[[:space:]]*\[[^]]*\][[:space:]]*$/, "", p)
        sub(/[[:space:]]+$/, "", p)
        sub(/.*[^A-Za-z0-9_]/, "", p)
        if (p != "") print tab[d], p, hdr[d]
      }
    }
  }' $headers)

# Files under src/ (other than the hooks.h files) that name each table or
# its setter, in one pass: "F table file" lines.
names=$(grep -rowE --include='*.cpp' --include='*.h' \
    "$(printf '%s\n' "$decls" | awk '{ printf "%s%s|%s", (NR > 1 ? "|" : ""), $1, $2 }')" src |
  grep -vE '^([^:]*/)?hooks\.h:' | sort -u |
  awk -F: -v decls="$decls" '
    BEGIN { n = split(decls, D, "\n"); for (i = 1; i <= n; i++) { split(D[i], w, " "); tableOf[w[1]] = w[2]; tableOf[w[2]] = w[2] } }
    { t = tableOf[$2]; if (t != "" && !seen[t, $1]++) print "F", t, $1 }')

# Member writes (`.Name =`, `.Name[...] =`) outside comments, every one of a
# line: "A member file" lines.
writes=$(find src \( -name '*.cpp' -o -name '*.h' \) ! -name hooks.h -print | sort | xargs awk '
  {
    line = $0
    sub(/\/\/.*/, "", line)
    while (match(line, /\.[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(\[[^]]*\])?[[:space:]]*=/)) {
      m = substr(line, RSTART + 1, RLENGTH - 1)
      rest = substr(line, RSTART + RLENGTH)
      line = rest
      if (substr(rest, 1, 1) == "=") continue  # a comparison
      sub(/[[:space:]]*(\[[^]]*\])?[[:space:]]*=$/, "", m)
      if (!seen[m, FILENAME]++) print "A", m, FILENAME
    }
  }')

# Waiting entries: "W name" lines (the first word of each line that is not
# blank or a comment); an entry without its fallback is an error.
waiting=$(while read -r name rest; do
  [ -z "$name" ] && continue
  case "$name" in \#*) continue ;; esac
  [ -z "$rest" ] && echo "E $name"
  echo "W $name"
done < "$list")

printf '%s\n' "$names" "$writes" "$waiting" "$(printf '%s\n' "$members" | sed 's/^/M /')" | awk -v list="$list" '
  $1 == "F" { names[$2 SUBSEP $3] = 1; next }
  $1 == "A" { n = ++nw[$2]; wfile[$2, n] = $3; next }
  $1 == "E" { print "hooks: " list ": " $2 ": the entry names no fallback or what it waits for"; bad = 1; next }
  $1 == "W" { waiting[$2] = 1; next }
  $1 == "M" { nm++; mt[nm] = $2; mm[nm] = $3; mh[nm] = $4; known[$2] = 1; known[$2 "." $3] = 1; next }
  END {
    for (i = 1; i <= nm; i++) {
      t = mt[i]; m = mm[i]; filled = ""
      for (k = 1; k <= nw[m]; k++) if ((t SUBSEP wfile[m, k]) in names) { filled = wfile[m, k]; break }
      listedMember = (t "." m) in waiting
      listedTable = t in waiting
      if (filled == "" && !listedMember && !listedTable) {
        print "hooks: " t "." m " (" mh[i] ") is assigned by no code under src/ and is not in " list
        bad = 1
      } else if (filled != "" && listedMember) {
        print "hooks: " t "." m " is in " list " but " filled " assigns it: take it off the list"
        bad = 1
      } else if (filled != "" && listedTable) {
        print "hooks: " t " is in " list " but " filled " assigns its member " m ": list the members that wait instead"
        bad = 1
      }
    }
    for (w in waiting)
      if (!(w in known)) { print "hooks: " list " names " w ", which no src/**/hooks.h declares as a table or a member"; bad = 1 }
    exit bad
  }' || bad=1
exit "$bad"
