// Known public figures against the sample's indicator table: the areas of
// the largest countries (and of the few given in "million sq km") and the
// populations of a few, each within a tolerance, so a figure the generator
// reads wrongly fails even when the committed file agrees with it.
//   node known_figures.mjs <indicators.csv>
import fs from 'node:fs';
import assert from 'node:assert';

// [indicator, ISO 3166-1 numeric code, country, figure, relative tolerance]
const FIGURES = [
  ['Area', '643', 'Russia', 17098242, 0.01],
  ['Area', '010', 'Antarctica', 14000000, 0.03],
  ['Area', '124', 'Canada', 9984670, 0.01],
  ['Area', '840', 'United States', 9833517, 0.01],
  ['Area', '156', 'China', 9596960, 0.01],
  ['Area', '076', 'Brazil', 8515770, 0.01],
  ['Area', '036', 'Australia', 7741220, 0.01],
  ['Area', '356', 'India', 3287263, 0.01],
  ['Area', '032', 'Argentina', 2780400, 0.01],
  ['Area', '398', 'Kazakhstan', 2724900, 0.01],
  ['Area', '012', 'Algeria', 2381741, 0.01],
  ['Area', '148', 'Chad', 1284000, 0.01],
  ['Area', '562', 'Niger', 1267000, 0.01],
  ['Area', '250', 'France', 643801, 0.02],
  ['Pop', '156', 'China', 1.37e9, 0.05],
  ['Pop', '356', 'India', 1.28e9, 0.05],
  ['Pop', '840', 'United States', 3.21e8, 0.05],
  ['Pop', '643', 'Russia', 1.44e8, 0.05],
  ['Pop', '250', 'France', 6.65e7, 0.05],
  ['Pop', '392', 'Japan', 1.27e8, 0.05],
];

const file = process.argv[2];
const rows = new TextDecoder('windows-1251').decode(fs.readFileSync(file)).split('\r\n').map((l) => l.split(';'));
const codes = rows[0];
const line = (id) => rows.find((r) => r[0] === 'D' && r[1] === id);
const bad = [];
for (const [id, code, name, want, tol] of FIGURES) {
  const r = line(id), k = codes.indexOf(code);
  assert.ok(r, 'no indicator ' + id);
  assert.ok(k >= 6, 'no column ' + code + ' (' + name + ')');
  const got = Number(r[k]);
  if (!(Math.abs(got - want) <= tol * want)) bad.push(`${id} of ${name} (${code}): ${r[k]}, known ${want} ± ${tol * 100}%`);
}
if (bad.length) {
  console.error('figures far from the known ones:\n  ' + bad.join('\n  '));
  process.exit(1);
}
console.log(FIGURES.length + ' known figures within their tolerance');
