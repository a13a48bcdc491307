// Every view of the sample atlas in every encoding and pack mode: opens each
// site that publish_all.sh wrote (test sample.sites) from file:// in Debian's
// chromium or firefox-esr (drivers of tests/site), waits for it to be ready,
// and clicks every tree item and every indicator (tests/site/views.js); the
// atlas stays ready with AtlasErrors empty and no console or page error.
// One browser serves all twelve sites. Screenshots of each first screen go
// to the artifacts folder.
//   node views_check.js chromium|firefox <sites folder> <artifacts folder>
'use strict';
const fs = require('fs');
const path = require('path');
const assert = require('node:assert');
const { pathToFileURL } = require('url');
const { clickEverything } = require('../site/views');

const which = process.argv[2];
const sites = path.resolve(process.argv[3]);
const artifacts = path.resolve(process.argv[4]);
const { launchBrowser } = require('../site/browsers');

const launch = () => launchBrowser(which, { width: 1400, height: 1000 });

async function until(page, what, fn, ms = 30000) {
  const t0 = Date.now();
  for (;;) {
    if (await page.evaluate(fn)) return;
    if (Date.now() - t0 > ms) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  const variants = fs.readdirSync(sites).filter((d) => /^enc\d-pack\d$/.test(d)).sort();
  assert.strictEqual(variants.length, 12, 'four encodings by three pack modes in ' + sites);
  const { page, close } = await launch();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { const t = typeof m.type === 'function' ? m.type() : m.type; if (t === 'error') errors.push(m.text()); });
  try {
    for (const v of variants) {
      const t0 = Date.now();
      await page.goto(pathToFileURL(path.join(sites, v, 'sample-atlas', 'index.htm')).href);
      await until(page, v + ': the atlas state', () => document.documentElement.dataset.atlas && document.documentElement.dataset.atlas !== 'loading');
      const state = await page.evaluate(() => ({ s: document.documentElement.dataset.atlas, e: JSON.stringify(window.AtlasErrors) }));
      assert.strictEqual(state.s, 'ready', v + ': atlas state; errors ' + state.e);
      await page.screenshot({ path: path.join(artifacts, which + '-views-' + v + '.png') });
      const clicks = await clickEverything(page, v);
      assert.deepStrictEqual(errors, [], v + ': console and page errors');
      console.log(which + ' ' + v + ': ' + clicks + ' views shown in ' + (Date.now() - t0) + ' ms');
    }
  } finally {
    await close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
