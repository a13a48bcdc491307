#!/usr/bin/env bash
# Runs p3r from a program folder of its own, as tests/app/program_folder.h
# makes them for the C++ tests: a fresh temporary folder with a link to the
# built program and a copy of the installed program ini whose dump file and
# SPL binary file lie in that folder, removed afterwards. For the CTest
# entries that run the program from the shell (p3r_sample, tests/sample/).
# Usage: program_folder.sh <p3r> [arguments...]; exits with p3r's status.
set -euo pipefail
exe=$(readlink -f "$1")
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/p3r_prog_XXXXXX")
trap 'rm -rf "$dir"' EXIT
ln -s "$exe" "$dir/p3r"
LC_ALL=C sed -e "s|(##Exe#)p3r_log\.txt|$dir/p3r_log.txt|" -e "s|(##Exe#)p3r_units\.sdb|$dir/p3r_units.sdb|" \
  "$(dirname "$exe")/p3r.ini" >"$dir/p3r.ini"
grep -q "^DumpFile=$dir/p3r_log.txt" "$dir/p3r.ini" || { echo "program_folder.sh: no DumpFile line to move"; exit 2; }
"$dir/p3r" "$@"
