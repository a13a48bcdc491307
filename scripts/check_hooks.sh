#!/usr/bin/env bash
# Fails when a hook table that a layer declares is filled by no code under
# src/, naming it, unless scripts/hooks_waiting.txt lists it with the layer
# or issue it waits for; fails as well for a listed table that some code
# fills (the list only shrinks) and for a listed name no layer declares.
# A table is one `Table Setter(const Table& hooks);` declaration in a
# src/**/hooks.h; it is filled when a file under src/ other than the hooks.h
# and hooks.cpp files calls its setter with something other than an empty
# table ({}), or when its hooks.cpp gives it a starting value
# (p3::HookTableStart<Table>). Needs only bash, grep, sed and awk.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
list=scripts/hooks_waiting.txt
[ -f "$list" ] || { echo "hooks: $list not found"; exit 1; }

# Every setter with its table and header.
decls=$(find src -name hooks.h -print | sort | while read -r h; do
  sed -nE 's/^([A-Za-z_][A-Za-z0-9_:]*) +([A-Za-z_][A-Za-z0-9_]*Hooks?) *\(const \1 *& *[A-Za-z_]+\) *;.*/\2 \1/p' "$h" |
    while read -r s t; do echo "$s $t $h"; done
done)
[ -n "$decls" ] || { echo "hooks: no hook table found under src/"; exit 1; }

# Every line outside the tables' own files and outside comments that calls
# a setter: the lines that may fill a table, read once.
calls=$(grep -rnE --include='*.cpp' --include='*.h' '\b[A-Za-z_]*Set[A-Za-z0-9_]*Hooks? *\(' src |
  grep -vE '(^|/)hooks\.(h|cpp):' | grep -vE '^[^:]+:[0-9]+: *//')

# The tables that their hooks.cpp gives a starting value, read once.
starts=" $(grep -rhoE --include=hooks.cpp 'HookTableStart<[A-Za-z0-9_]+>' src | sed -E 's/.*<(.*)>/\1/' | sort -u | tr '\n' ' ') "

# Waiting entries: the first word of each line that is not blank or a comment.
declare -A waiting
while read -r name rest; do
  [ -z "$name" ] && continue
  case "$name" in \#*) continue ;; esac
  if [ -z "$rest" ]; then echo "hooks: $list: $name: the entry names no layer or issue it waits for"; bad=1; fi
  waiting[$name]=1
done < "$list"

# The file of the first call of each setter, other than with an empty table
# ({}), in one pass over the calls: "setter file" lines.
declare -A fills
while read -r setter file; do
  [ -n "$setter" ] && fills[$setter]=$file
done < <(printf '%s\n' "$calls" | awk -v setters="$(printf '%s\n' "$decls" | awk '{ print $1 }')" '
  BEGIN { n = split(setters, S, "\n") }
  {
    for (i = 1; i <= n; i++) {
      s = S[i]
      if ((s in first) || $0 !~ ("(^|[^A-Za-z0-9_])" s " *[(]")) continue
      if ($0 ~ ("(^|[^A-Za-z0-9_])" s " *[(] *[{] *[}] *[)]")) continue
      split($0, part, ":")
      first[s] = part[1]
    }
  }
  END { for (s in first) print s, first[s] }')

bad=${bad:-0}
declare -A known
while read -r setter table header; do
  known[$setter]=1
  known[$table]=1
  filled=${fills[$setter]:-}
  if [ -z "$filled" ] && [[ "$starts" == *" $table "* ]]; then filled="its starting value"; fi
  listed=""
  { [ -n "${waiting[$setter]:-}" ] || [ -n "${waiting[$table]:-}" ]; } && listed=1
  if [ -z "$filled" ] && [ -z "$listed" ]; then
    echo "hooks: $table ($setter, $header) is filled by no code under src/ and is not in $list"
    bad=1
  elif [ -n "$filled" ] && [ -n "$listed" ]; then
    echo "hooks: $table ($setter) is in $list but $filled fills it: take it off the list"
    bad=1
  fi
done <<< "$decls"

for name in "${!waiting[@]}"; do
  [ -n "${known[$name]:-}" ] || { echo "hooks: $list names $name, which no src/**/hooks.h declares"; bad=1; }
done
exit "$bad"
