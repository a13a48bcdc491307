// Opens the sample atlas that data/sample/build.spl published, from file://
// in Debian's chromium (playwright-core) or firefox-esr (puppeteer-core),
// drivers from tests/site/node_modules (scripts/site_npm), and checks what
// the sample's data say, never what the page computes:
// - the atlas gets ready without errors; the first group's map lies in the
//   layout frame "Map" with one path per country;
// - population: France (66553766, between the given scale values 3e7 and
//   1e8) has the colour of the fourth class of the legend; Northern Cyprus
//   and Somaliland have the "нет данных" colour, listed in the legend;
// - France's row of the table shows 66 553 766 (digits grouped) and not 643 801 (area
//   is in another table);
// - choosing the median age recolours the map.
// Screenshots go to the artifacts folder.
//   node browser_check.js chromium|firefox <atlas folder> <artifacts folder>
'use strict';
const fs = require('fs');
const path = require('path');
const assert = require('node:assert');
const { pathToFileURL } = require('url');

const which = process.argv[2];
const atlas = path.resolve(process.argv[3]);
const artifacts = path.resolve(process.argv[4]);
const { launchBrowser } = require('../site/browsers');

// Element indexes of the code space "World" (codes sorted as numbers).
const codes = fs.readFileSync(path.join(__dirname, '..', '..', 'data', 'sample', 'indicators.csv'), 'latin1')
  .split('\r\n')[0].split(';').slice(6);
const elem = (code) => codes.indexOf(code);

const launch = () => launchBrowser(which, { width: 1400, height: 1000 });

async function until(page, what, fn, arg, ms = 20000) {
  const t0 = Date.now();
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() - t0 > ms) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Fills of the map objects by element, and the legend rows, of the map in
// the frame "Map".
function mapState() {
  const box = document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart');
  if (!box) return null;
  const fills = {};
  box.querySelectorAll('path.atlas-terr').forEach((p) => { fills[p.dataset.e] = p.getAttribute('fill'); });
  return {
    name: box.dataset.name,
    paths: box.querySelectorAll('path.atlas-terr').length,
    fills,
    legend: Array.from(box.querySelectorAll('.atlas-legend-row'), (r) => [r.querySelector('.atlas-legend-text').textContent,
      r.querySelector('.atlas-swatch').dataset.color]),
  };
}

(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  const { page, close } = await launch();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { const t = typeof m.type === 'function' ? m.type() : m.type; if (t === 'error') errors.push(m.text()); });
  try {
    await page.goto(pathToFileURL(path.join(atlas, 'index.htm')).href);
    await until(page, 'the atlas state', () => document.documentElement.dataset.atlas && document.documentElement.dataset.atlas !== 'loading');
    const state = await page.evaluate(() => ({ s: document.documentElement.dataset.atlas, e: JSON.stringify(window.AtlasErrors) }));
    assert.strictEqual(state.s, 'ready', 'atlas state; errors ' + state.e);
    await until(page, 'the first map in the frame Map', () => {
      const b = document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart');
      return b && b.querySelectorAll('path.atlas-terr').length > 0;
    });
    const pop = await page.evaluate(mapState);
    assert.strictEqual(pop.name, 'TVM_PopWC', 'the first cartogram');
    assert.strictEqual(pop.paths, 177, 'one path per country');
    const fr = elem('250'), nc = elem('901'), so = elem('902');
    const noData = pop.legend.find((r) => r[0] === 'нет данных');
    assert.ok(noData, 'the legend lists "нет данных": ' + JSON.stringify(pop.legend));
    assert.strictEqual(pop.fills[nc], noData[1], 'Northern Cyprus has no data');
    assert.strictEqual(pop.fills[so], noData[1], 'Somaliland has no data');
    const classes = pop.legend.filter((r) => r !== noData);
    assert.strictEqual(classes.length, 5, 'four given scale values make five classes: ' + JSON.stringify(pop.legend));
    assert.strictEqual(pop.fills[fr], classes[3][1], 'France lies between 3e7 and 1e8');
    await page.screenshot({ path: path.join(artifacts, which + '-1-population.png') });

    // France's row of the table
    const row = await page.evaluate(() => {
      const rows = Array.from(document.querySelectorAll('.atlas-frame[data-frame="Table"] table.atlas-table tr'));
      const r = rows.find((t) => t.cells.length && t.cells[0].textContent.trim() === 'Франция');
      return r ? Array.from(r.cells, (c) => c.textContent.trim()) : null;
    });
    assert.ok(row, 'France has a row in the table');
    assert.strictEqual(row[1], '66\u00A0553\u00A0766', 'France\'s population in the table, digits grouped: ' + JSON.stringify(row));
    assert.ok(!row.includes('643\u00A0801'), 'area belongs to another table');

    // another indicator recolours the map
    await page.click('.atlas-frame[data-frame="Maps"] li.atlas-indicator[data-name="TVM_MedAgeWC"]');
    await until(page, 'the median age map', () => {
      const b = document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart');
      return b && b.dataset.name === 'TVM_MedAgeWC';
    });
    const age = await page.evaluate(mapState);
    assert.strictEqual(age.paths, 177);
    assert.notDeepStrictEqual(age.fills, pop.fills, 'the map is recoloured');
    await page.screenshot({ path: path.join(artifacts, which + '-2-median-age.png') });
    assert.deepStrictEqual(errors, [], 'console and page errors');
    console.log(which + ': sample atlas checked');
  } finally {
    await close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
