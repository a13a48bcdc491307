#!/usr/bin/env bash
# Fails when the file tables of docs/files.md (every table row of the file) and
# the files disagree, naming each file:
# - a file under src/ without a row: a table row whose first cell holds the
#   path relative to src/ in backticks (`base/text_buffer.h`);
# - a file under tests/, bench/ or fuzz/ that neither mirrors a source file
#   by name (tests/<layer>[/<sub>]/<name>_test.cpp for src/<layer>[/<sub>]/<name>.*,
#   likewise _bench.cpp under bench/ and _fuzz.cpp under fuzz/) nor has a row
#   (path from the repository root: `tests/atlas/import_fixture.h`);
#   tests/fixtures/, node_modules and package lock files are left out;
# - a file under scripts/ without a row (`scripts/test`);
# - a row naming a file that is not there;
# - a file or folder under src/, tests/, bench/ or fuzz/ whose name starts with
#   k_ or n_ (the module prefixes the files no longer carry).
# Needs only bash, find and awk.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
doc=docs/files.md
[ -f "$doc" ] || { echo "file_table: $doc not found"; exit 1; }

{
  # Backticked paths in the first cell of every table row.
  awk '/^\|/ {
         n = split($0, cell, "|"); first = cell[2]
         while (match(first, /`[^`]+`/)) {
           print "ROW " substr(first, RSTART + 1, RLENGTH - 2)
           first = substr(first, RSTART + RLENGTH)
         }
       }' "$doc"
  find src -type f -print | sed 's/^/SRC /'
  find tests bench fuzz scripts \( -path tests/fixtures -o -name node_modules \) -prune \
    -o -type f ! -name '*.swp' ! -name '*~' -print | sed 's/^/AUX /'
  find src tests bench fuzz -name node_modules -prune \
    -o \( -name 'k_*' -o -name 'n_*' \) -print | sed 's/^/PREFIX /'
} | awk '
  { tag = $1; path = substr($0, length(tag) + 2) }
  tag == "ROW"    { row[path] = 1; rows[++nrows] = path }
  tag == "SRC"    { rel = substr(path, 5); src[rel] = 1; srcs[++nsrcs] = rel
                    stem = rel; sub(/\.[^.\/]*$/, "", stem); srcstem[stem] = 1 }
  tag == "AUX"    { aux[path] = 1; auxs[++nauxs] = path }
  tag == "PREFIX" { print "file_table: " path ": name starts with k_ or n_"; bad = 1 }
  END {
    for (i = 1; i <= nsrcs; i++)
      if (!(srcs[i] in row)) { print "file_table: src/" srcs[i] ": no row in the file tables of docs/files.md"; bad = 1 }
    suffix["tests"] = "_test.cpp"; suffix["bench"] = "_bench.cpp"; suffix["fuzz"] = "_fuzz.cpp"; suffix["scripts"] = "\001"
    for (i = 1; i <= nauxs; i++) {
      p = auxs[i]
      if (p ~ /(^|\/)(package-lock\.json|npm-shrinkwrap\.json|[^\/]*\.lock)$/) continue
      if (p in row) continue
      top = p; sub(/\/.*/, "", top); rel = substr(p, length(top) + 2)
      sfx = suffix[top]; base = rel; sub(/.*\//, "", base)
      if (rel ~ /\// && length(base) > length(sfx) && substr(base, length(base) - length(sfx) + 1) == sfx) {
        stem = substr(rel, 1, length(rel) - length(sfx))
        if (stem in srcstem) continue
      }
      print "file_table: " p ": mirrors no source file and has no row in the file tables of docs/files.md"; bad = 1
    }
    for (i = 1; i <= nrows; i++) {
      r = rows[i]
      if (r ~ /^(tests|bench|fuzz|scripts)\//) { if (!(r in aux)) { print "file_table: row names " r ", which does not exist"; bad = 1 } }
      else if (!(r in src)) { print "file_table: row names src/" r ", which does not exist"; bad = 1 }
    }
    exit bad
  }'
