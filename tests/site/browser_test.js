// Opens the fixture atlas from file:// in a browser, waits for it to be
// ready, clicks a tree item, an indicator of the cartogram group and a
// territory, and checks every territory's fill, the legend, the tooltip and
// the table row against what the program computes from the fixture's atlas
// archive (site_expect, test site.expect), never from the page; then clicks
// every tree item and indicator (views.js). The hostile atlas (hostile.js),
// published in every encoding and pack mode, loads ready with no payload
// run, every view included.
//   node browser_test.js publish <sites folder> <site_expect>
// publishes every site the browsers open into the folder (test
// site.browser.sites, once for both browsers; sites.json lists their pages);
//   node browser_test.js chromium|firefox <artifacts folder> <expect.json> <sites folder>
// opens them. A console error or a page error fails the run. Screenshots go
// to the artifacts folder.
'use strict';
const fs = require('fs');
const path = require('path');
const assert = require('node:assert');
const { pathToFileURL } = require('url');
const { execFileSync } = require('child_process');
const { fixturesDir } = require('./sitelib');
const { buildSite, fixtureArchives } = require('./standin_builder');
const { launchBrowser, until } = require('./browsers');
const { clickEverything } = require('./views');
const { MODES, writeHostileArchive, publishHostile, hostileModeFolder } = require('./hostile');

const which = process.argv[2];
const atlasDir = path.join(fixturesDir, 'atlas');

function expected(ind) {
  // the site's TVM_<name> is the archive's cartogram window <name>
  const C = X.cartograms[ind.replace(/^TVM_/, '')];
  assert.ok(C, 'no expectations for ' + ind);
  const view = (e) => {
    const k = C.mapObjects.indexOf(e);
    return { color: C.elements[e], text: C.texts[e], hint: k >= 0 ? C.hints[k] : undefined };
  };
  return { view, fills: C.fills, hints: C.hints, legend: C.legend, caption: C.caption, elements: C.vectorElements };
}
const tableRow = (e) => X.tables.Pop.rows[e];
// The page groups digits by threes for the reader (a no-break space between
// groups); the program's texts have none.
const ungroup = (t) => (typeof t === 'string' ? t.replace(/(\d)\u00A0(?=\d)/g, '$1') : t);

// ---- expectations: written by site_expect from the fixture's atlas archive ----
// (tests/fixtures/site/atlas/atlas.sdt) with the program's classification.
let X;

// real: the site the program's builder publishes from the fixture's archive
// (tests/fixtures/site/atlas/atlas.sdt) with these templates; the others come
// from the stand-in builder over the fixture's hand-written archives.
const cases = [
  { name: 'real-folder-pack0-enc0', real: true, pack: 0, encoding: 0 },
  { name: 'real-page-pack2-enc1', real: true, pack: 2, encoding: 1, page: 'Атлас мира.htm' },
  { name: 'real-folder-pack1-enc3', real: true, pack: 1, encoding: 3 },
  { name: 'real-folder-pack2-enc2', real: true, pack: 2, encoding: 2 },
  { name: 'real-layout-pack0-enc1', real: true, pack: 0, encoding: 1, layout: true },
  { name: 'folder-pack0-enc0', pack: 0, encoding: 0 },
  { name: 'page-pack2-enc1', pack: 2, encoding: 1, page: 'Атлас мира.htm' },
  { name: 'folder-pack1-enc3', pack: 1, encoding: 3 },
  { name: 'layout-pack0-enc1', pack: 0, encoding: 1, layout: true },
  { name: 'folder-pack2-enc2', pack: 2, encoding: 2 },
];

// Publishes every case's site and the hostile atlas in every mode into
// sites (a folder of its own each); answers { <case name>: its page,
// hostile: [page of each of MODES] }.
function publishAll(sites, expectTool) {
  assert.ok(expectTool && fs.existsSync(expectTool), 'site_expect is needed for the builder cases and the hostile atlas');
  const pages = {};
  for (const c of cases) {
    const out = path.join(sites, c.name);
    if (c.real) {
      fs.mkdirSync(out, { recursive: true });
      const target = c.page ? path.join(out, c.page) : path.join(out, 'site');
      execFileSync(expectTool, ['publish', path.join(atlasDir, 'atlas.sdt'), path.join(atlasDir, 'atlas.ini'), target,
        String(c.encoding), String(c.pack)].concat(c.layout ? ['layout'] : []), { stdio: ['ignore', 'ignore', 'pipe'] });
      pages[c.name] = c.page ? target : path.join(target, 'index.htm');
    } else {
      pages[c.name] = buildSite(Object.assign({ out, archives: fixtureArchives(atlasDir, c.layout), start: ['AD0', 'AC0'],
        title: 'Атлас "мира"' }, c)).index;
    }
  }
  const archive = writeHostileArchive(path.join(sites, 'hostile'));
  pages.hostile = MODES.map((m) => publishHostile(expectTool, archive, hostileModeFolder(sites, m), m.encoding, m.pack).index);
  return pages;
}

async function runCase(page, c, index, artifacts, errors) {
  const r = { index };
  const shot = (step) => page.screenshot({ path: path.join(artifacts, which + '-' + c.name + '-' + step + '.png') });
  const t0 = Date.now();
  await page.goto(pathToFileURL(r.index).href);
  await until(page, 'the atlas state', () => document.documentElement.dataset.atlas !== 'loading' && document.documentElement.dataset.atlas);
  const readyMs = Date.now() - t0;
  const state = await page.evaluate(() => ({ s: document.documentElement.dataset.atlas, e: JSON.stringify(window.AtlasErrors) }));
  assert.strictEqual(state.s, 'ready', 'atlas state; errors ' + state.e);
  await until(page, 'the start table', () => !!document.querySelector('.atlas-tablebox[data-name="TVT_Pop"]'));
  // the style sheet is read (in every encoding of the page)
  const styled = await page.evaluate(() => getComputedStyle(document.querySelector('.atlas-tree-label')).cursor);
  assert.strictEqual(styled, 'pointer', 'atlas.css applies');
  if (c.layout) {
    // the frame set is a grid of two columns; each window shows in its frame
    const lay = await page.evaluate(() => ({
      cols: getComputedStyle(document.querySelector('.atlas-frameset')).gridTemplateColumns.split(' ').length,
      tree: !!document.querySelector('.atlas-frame[data-frame="VTree"] .atlas-tree'),
      table: !!document.querySelector('.atlas-frame[data-frame="Main"] .atlas-tablebox'),
      frames: Array.from(document.querySelectorAll('.atlas-frame'), (f) => f.dataset.frame),
    }));
    const frames = c.real ? ['VTree', 'Head', 'Main', 'Side'] : ['VTree', 'Main'];
    assert.deepStrictEqual(lay, { cols: 2, tree: true, table: true, frames }, 'frames of the layout');
  }
  await shot('1-start');

  // tree item: the cartogram group, its first indicator on the map
  const t1 = Date.now();
  await page.click('li.atlas-item[data-name="TVGM_Pop"] > .atlas-tree-label');
  await until(page, 'the first map', () => document.querySelectorAll('.atlas-cart[data-name="TVM_Pop0"] path.atlas-terr').length > 0);
  const mapMs = Date.now() - t1;
  await checkMap(page, 'TVM_Pop0');
  await shot('2-map');

  // the second indicator of the group's list
  await page.click('li.atlas-indicator[data-name="TVM_Area1"]');
  await until(page, 'the second map', () => !!document.querySelector('.atlas-cart[data-name="TVM_Area1"]'));
  const E = await checkMap(page, 'TVM_Area1');

  // a territory: its tooltip, and its row in the table
  const terr = 2;
  await page.click('.atlas-cart path.atlas-terr[data-e="' + terr + '"]');
  const tip = await page.evaluate(() => { const t = document.getElementById('atlas-tip'); return t && !t.hidden ? t.textContent : null; });
  // the tooltip: the program's hint with grouped digits and word units a space apart
  assert.strictEqual(ungroup(tip).replace(/(\d) (?=[^\d\s])/, '$1'), E.view(terr).hint, 'tooltip');
  const cur = await page.evaluate(() => Array.from(document.querySelectorAll('path.atlas-current'), (p) => p.dataset.e));
  assert.deepStrictEqual(cur, [String(terr)], 'the clicked territory is marked');
  await shot('3-territory');

  // the diagram: one bar per element of the vector, coloured by class, the
  // current territory marked
  await page.click('li.atlas-item[data-name="TVH_Pop"] > .atlas-tree-label');
  await until(page, 'the diagram', () => !!document.querySelector('.atlas-diagram[data-name="TVH_Pop"]'));
  const bars = (await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-bar-row'), (r) => ({
    e: r.dataset.e, color: r.querySelector('.atlas-bar').style.backgroundColor, value: r.querySelector('.atlas-bar-value').textContent,
    current: r.classList.contains('atlas-current') })))).map((b) => Object.assign(b, { value: ungroup(b.value) }));
  // the diagram shows the indicator chosen in the list (the area)
  const P = expected('TVM_Area1'), rgbOf = (h) => 'rgb(' + [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16)).join(', ') + ')';
  assert.deepStrictEqual(bars, P.elements.map((e) => ({ e: String(e), color: rgbOf(P.view(e).color),
    value: P.view(e).text, current: e === terr })), 'diagram bars');
  await shot('4-diagram');

  await page.click('li.atlas-item[data-name="TVT_Pop"] > .atlas-tree-label');
  await until(page, 'the table', () => !!document.querySelector('.atlas-tablebox[data-name="TVT_Pop"]'));
  const row = await page.evaluate(() => {
    const tr = document.querySelector('.atlas-tablebox tr.atlas-current');
    return tr && { e: tr.dataset.e, cells: Array.from(tr.children, (c) => c.textContent) };
  });
  row.cells = row.cells.map(ungroup);
  assert.deepStrictEqual(row, { e: String(terr), cells: tableRow(terr) }, 'table row of the current territory');
  const absentRow = (await page.evaluate(() => Array.from(document.querySelector('.atlas-tablebox tr[data-e="5"]').children, (c) => c.textContent))).map(ungroup);
  assert.deepStrictEqual(absentRow, tableRow(5), 'table row of a territory without data');
  await shot('5-table');
  // every view; the item never published comes last, below; the stand-in's
  // layout has no frames for the window group's members (it is skipped
  // below as well), so they would take the tree's frame
  const clicks = await clickEverything(page, c.name, c.layout && !c.real ? ['TVT_Nowhere', 'TVG_Grp'] : ['TVT_Nowhere']);

  // an item whose object was never published (only the stand-in's
  // hand-written archives have one: the builder writes every item)
  if (!c.real) {
    await page.click('li.atlas-item[data-name="TVT_Nowhere"] > .atlas-tree-label');
    await until(page, 'the not-published note', () => Array.from(document.querySelectorAll('.atlas-note')).some((n) => n.textContent === 'объект не опубликован'));
  }
  // a window group: each member in its own window, the caption's line break kept
  if (!c.layout) {
    await page.click('li.atlas-item[data-name="TVG_Grp"] > .atlas-tree-label');
    await until(page, 'the group', () => !!document.querySelector('#atlas-w-Side .atlas-tablebox'));
    const grp = await page.evaluate(() => ({
      head: document.querySelector('#atlas-w-Head .atlas-caption').innerText,
      main: document.querySelector('#atlas-w-Main').dataset.shows,
      side: document.querySelector('#atlas-w-Side tr.atlas-current').dataset.e,
    }));
    assert.deepStrictEqual(grp, { head: 'Группа\n\'показателей\'', main: 'TVH_Pop', side: String(terr) }, 'window group');
    await shot('6-group');
  }
  assert.deepStrictEqual(errors, [], 'console and page errors');
  return { readyMs, mapMs, clicks };
}

// The hostile atlas in one encoding and pack mode: ready, no payload run,
// every view shown.
async function runHostile(page, m, index, errors) {
  const what = 'hostile encoding ' + m.encoding + ' pack ' + m.pack;
  await page.goto(pathToFileURL(index).href);
  await until(page, 'the atlas state', () => document.documentElement.dataset.atlas !== 'loading' && document.documentElement.dataset.atlas);
  const state = await page.evaluate(() => ({ s: document.documentElement.dataset.atlas, e: JSON.stringify(window.AtlasErrors) }));
  assert.strictEqual(state.s, 'ready', what + ': atlas state; errors ' + state.e);
  const clicks = await clickEverything(page, what);
  assert.strictEqual(await page.evaluate(() => window.__x), undefined, what + ': a payload ran');
  assert.deepStrictEqual(errors, [], what + ': console and page errors');
  return clicks;
}

async function checkMap(page, ind) {
  const E = expected(ind);
  const got = await page.evaluate((n) => {
    const box = document.querySelector('.atlas-cart[data-name="' + n + '"]');
    return {
      title: box.querySelector('.atlas-title').textContent,
      fills: Array.from(box.querySelectorAll('path.atlas-terr'), (p) => p.getAttribute('fill')),
      hints: Array.from(box.querySelectorAll('path.atlas-terr'), (p) => p.dataset.hint),
      legend: Array.from(box.querySelectorAll('.atlas-legend-row'), (r) => [r.querySelector('.atlas-legend-text').textContent, r.querySelector('.atlas-swatch').dataset.color]),
      swatches: Array.from(box.querySelectorAll('.atlas-swatch'), (s) => getComputedStyle(s).backgroundColor),
    };
  }, ind);
  assert.deepStrictEqual(got.fills, E.fills, ind + ' fills');
  assert.deepStrictEqual(got.hints, E.hints, ind + ' hint of every territory');
  assert.deepStrictEqual(got.legend.map((l) => [ungroup(l[0]), l[1]]), E.legend, ind + ' legend');
  const rgb = (h) => 'rgb(' + [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16)).join(', ') + ')';
  assert.deepStrictEqual(got.swatches, E.legend.map((l) => rgb(l[1])), ind + ' legend colours as drawn');
  assert.strictEqual(got.title, E.caption);
  return E;
}

// publish <sites> <site_expect>: the sites, and sites.json naming their pages
function publishMain() {
  const sites = path.resolve(process.argv[3]);
  fs.rmSync(sites, { recursive: true, force: true });
  fs.mkdirSync(sites, { recursive: true });
  const t0 = Date.now();
  const pages = publishAll(sites, process.argv[4]);
  fs.writeFileSync(path.join(sites, 'sites.json'), JSON.stringify(pages, null, 1));
  console.log((cases.length + MODES.length) + ' sites published in ' + (Date.now() - t0) + ' ms');
}

async function browserMain() {
  const artifacts = path.resolve(process.argv[3]);
  X = JSON.parse(fs.readFileSync(path.resolve(process.argv[4]), 'utf8'));
  const pages = JSON.parse(fs.readFileSync(path.join(path.resolve(process.argv[5]), 'sites.json'), 'utf8'));
  fs.mkdirSync(artifacts, { recursive: true });
  let b;
  let failed = false;
  try {
    b = await launchBrowser(which, { width: 1200, height: 800 });
    const errors = [];
    b.page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
    b.page.on('pageerror', (e) => errors.push('page: ' + (e && e.message)));
    for (const c of cases) {
      const t = await runCase(b.page, c, pages[c.name], artifacts, errors);
      console.log(which + ' ' + c.name + ': ready in ' + t.readyMs + ' ms, first map ' + t.mapMs + ' ms after the click, ' +
        t.clicks + ' views');
    }
    assert.strictEqual(pages.hostile.length, MODES.length, 'the hostile atlas in every mode');
    for (const [k, m] of MODES.entries()) {
      const t0 = Date.now();
      const clicks = await runHostile(b.page, m, pages.hostile[k], errors);
      console.log(which + ' hostile enc' + m.encoding + ' pack' + m.pack + ': ' + clicks + ' views, no payload ran, ' +
        (Date.now() - t0) + ' ms');
    }
  } catch (e) {
    failed = true;
    console.error(which + ': ' + (e && e.stack ? e.stack : e));
    if (b) await b.page.screenshot({ path: path.join(artifacts, which + '-failure.png') }).catch(() => {});
  } finally {
    if (b) await b.close().catch(() => {});
  }
  process.exit(failed ? 1 : 0);
}

if (which === 'publish') publishMain();
else browserMain();
