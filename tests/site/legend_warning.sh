#!/usr/bin/env bash
# The site build warns of a legend whose limits read the same: p3r publishes
# the sample with its settings less the fertility's "#ScalePrecision=1"
# (bounds 1.5 and 2.1 both read "2") and must name the indicator and the
# precision, and with the median age's scale of equal intervals must name
# that indicator as leaving all its values in one class; with the sample's
# own settings no such warning comes.
# Usage: legend_warning.sh <p3r>
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# the low settings: no fertility precision, and the median age on equal
# intervals over the group's common range (the population's hundreds of
# millions): every country in one class; the sample's own lower limits
# (#VMin, #DBasePoint) are left out, since one of them in a group keeps
# every indicator's own range
grep -av '^#ScalePrecision=1\|^#VMin=\|^#DBasePoint=' "$src/data/sample/settings.ini" |
  LC_ALL=C awk '/^\[/ { s = $0; sub(/\r$/, "", s) } s == "[MedAge]" && /^#AutoScaleType=/ { sub(/=[0-9]+/, "=2") } { print }' >"$work/low.ini"
run() { "$src/tests/app/program_folder.sh" "$1" "Run=$src/data/sample/build.spl" "Out=$work/$2/atlas" "${@:3}" 2>&1; }
low=$(run "$1" low "Ini=$work/low.ini")
own=$(run "$1" own)
want='ПРЕДУПРЕЖДЕНИЕ: в легенде показателя Рождений на женщину одинаковые границы "2 - 2": точность шкалы (#ScalePrecision) 0 мала для её границ'
grep -qF "$want" <<<"$low" || { echo "no warning of the same limits; the output was:"; echo "$low"; exit 1; }
test "$(grep -c 'одинаковые границы' <<<"$low")" = 1 || { echo "one legend reads the same limits, warned:"; grep 'одинаковые' <<<"$low"; exit 1; }
grep -qF 'ПРЕДУПРЕЖДЕНИЕ: шкала показателя Медианный возраст относит все его значения к одному классу' <<<"$low" ||
  { echo "no warning of one class; the output was:"; echo "$low"; exit 1; }
test "$(grep -c 'к одному классу' <<<"$low")" = 1 || { echo "one scale leaves all values in one class, warned:"; grep 'к одному классу' <<<"$low"; exit 1; }
if grep -q 'одинаковые границы\|к одному классу' <<<"$own"; then echo "a warning with the sample's settings:"; echo "$own"; exit 1; fi
test -f "$work/low/atlas/index.htm" || { echo "a warning must not stop the build"; exit 1; }
echo "legend warning checked"
