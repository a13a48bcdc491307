// The atlas the main form published (the Xvfb test leaves it in
// <build>/artifacts/main-form-atlas) opened from file:// in Debian's
// chromium: it becomes ready without errors and shows the sample table's
// indicator captions and territory names (or the texts given after the
// folder), and no bar or table row stands for a column without a territory
// (element -1, a code the code space lacked).
//   node published_page.js <atlas folder> [text ...]
// The browser comes from the site tests' launchBrowser() (the stage's
// shared chromium when there is one; driver from tests/site/node_modules,
// scripts/site_npm).
'use strict';
const fs = require('fs');
const path = require('path');
const assert = require('node:assert');
const { pathToFileURL } = require('url');
const { launchBrowser } = require(path.join(__dirname, '..', 'site', 'browsers'));

const folder = path.resolve(process.argv[2] || '');
const index = path.join(folder, 'index.htm');
if (!fs.existsSync(index)) {
  console.error('no atlas at ' + folder + ' (the Xvfb test of the main form makes it: ctest -L xvfb)');
  process.exit(1);
}
// Captions of the sample's indicators and names of its territories.
const TEXTS = process.argv.length > 3 ? process.argv.slice(3)
  : ['Население и демография', 'Медианный возраст', 'Рождаемость', 'Афганистан', 'Албания'];

async function main() {
  const browser = await launchBrowser('chromium', { width: 1200, height: 800 });
  const errors = [];
  try {
    const page = browser.page;
    page.on('pageerror', (e) => errors.push('page: ' + e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
    await page.goto(pathToFileURL(index).href);
    const t0 = Date.now();
    for (;;) {
      const s = await page.evaluate(() => document.documentElement.dataset.atlas);
      if (s && s !== 'loading') break;
      if (Date.now() - t0 > 30000) throw new Error('the atlas did not load');
      await new Promise((r) => setTimeout(r, 50));
    }
    const state = await page.evaluate(() => ({ s: document.documentElement.dataset.atlas, e: JSON.stringify(window.AtlasErrors) }));
    assert.strictEqual(state.s, 'ready', 'atlas state; errors ' + state.e);
    // the start view draws its windows after the ready state
    let text = '';
    for (const t1 = Date.now(); Date.now() - t1 < 10000;) {
      text = await page.evaluate(() => document.body.innerText);
      if (TEXTS.every((t) => text.includes(t))) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    await page.screenshot({ path: path.join(folder, '..', 'main-form-atlas.png') });
    for (const t of TEXTS) assert.ok(text.includes(t), 'the page shows "' + t + '"');
    const noTerritory = await page.evaluate(() => ({
      rows: document.querySelectorAll('.atlas-bar-row[data-e="-1"], tr[data-e="-1"]').length,
      names: Array.from(document.querySelectorAll('.atlas-bar-name, .atlas-table th')).filter((e) => e.textContent === '-1').length,
    }));
    assert.deepStrictEqual(noTerritory, { rows: 0, names: 0 }, 'no bar or row without a territory');
    assert.deepStrictEqual(errors, []);
  } finally {
    await browser.close();
  }
}
main().then(() => console.log('ok'), (e) => { console.error(e.stack || String(e)); process.exit(1); });
