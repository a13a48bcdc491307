#!/usr/bin/env bash
# Fails when a window constructor under a ui/ or gui/ folder of src/ runs past
# 60 lines, from its "Class::Class(" line to its closing brace: a longer one
# builds its page with the kit's layout builders (forms/ui/layout_kit.h) or
# moves its parts into named routines. Needs only bash, find and awk.
set -u
root=${1:-$(dirname "$0")/..}
max=${P3_MAX_CONSTRUCTOR_LINES:-60}
find "$root"/src -type f -name '*.cpp' \( -path '*/ui/*' -o -path '*/gui/*' \) -print0 | sort -z |
  xargs -0 awk -v max="$max" -v src="$root/src/" '
    function report() {
      if (FNR - start + 1 > max) {
        rel = FILENAME; sub("^" src, "", rel)
        print "constructors: " rel ":" start " " name " has " (FNR - start + 1) " lines (at most " max ")"
        bad = 1
      }
    }
    FNR == 1 { inside = 0 }
    # A definition at the start of a line: Name::Name( with the same name twice.
    !inside && match($0, /^([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*::[A-Za-z_][A-Za-z0-9_]*\(/) {
      head = substr($0, RSTART, RLENGTH - 1)
      n = split(head, part, "::")
      if (n >= 2 && part[n] == part[n - 1]) {
        inside = 1; opened = 0; depth = 0; start = FNR; name = head
      }
    }
    inside {
      line = $0
      gsub(/"([^"\\]|\\.)*"/, "\"\"", line)   # braces in string literals
      gsub(/'\''([^'\''\\]|\\.)*'\''/, "0", line)  # and in character literals
      sub(/\/\/.*/, "", line)                  # and in line comments
      if (!opened && line ~ /;[ \t]*$/ && line !~ /[{]/) { inside = 0; next }  # a declaration
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "{") { depth++; opened = 1 }
        else if (c == "}") depth--
      }
      if (opened && depth == 0) { report(); inside = 0 }
    }
    END { exit bad }' || exit 1
