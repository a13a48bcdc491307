// The large generated atlas p3r publishes (publish_sites.sh: large_atlas.js,
// 5,000 territories, 8 indicators, the sample's frames, packed) from file://
// in chromium or firefox, checked against the generator's data (values.json):
// - table rows and chart bars are made as they scroll into view;
// - another indicator recolours the same path elements, as a fresh map of
//   that indicator draws them; absent data is hatched beside a near-white
//   class only; no path carries a listener of its own (chromium);
// - tree labels, the indicator list and table rows are reached and chosen
//   with the keyboard;
// - at 1280x800 the map and its legend fit the map frame; at 390x844 the
//   frames stand in one column; printed (the published sample), every table
//   row is made, and (chromium, whose driver emulates print media) the map
//   and legend show without the tree.
// Screenshots of every size and a print capture go to the artifacts folder.
//   node screen_test.js chromium|firefox <artifacts folder> <sites folder>
'use strict';
const fs = require('fs');
const path = require('path');
const assert = require('node:assert');
const { pathToFileURL } = require('url');
const { launchBrowser, until } = require('./browsers');

const which = process.argv[2];
const artifacts = path.resolve(process.argv[3]);
const sites = path.resolve(process.argv[4]);
const LARGE = path.join(sites, 'large', 'atlas', 'index.htm'), SAMPLE = path.join(sites, 'sample', 'atlas', 'index.htm');
const ABSENT = null;
const data = JSON.parse(fs.readFileSync(path.join(sites, 'large-src', 'values.json'), 'utf8'));
const N = data.values[0].length, M = data.values.length, CHUNK = 100;
const gen = { values: data.values, order: data.order, names: data.values[0].map((_, e) => 'Территория ' + (e + 1)),
  // the settings' colour sets: Blues for even indicators, Greens for odd
  palettes: data.values.map((_, k) => (k % 2 ? ['#E5F5E0', '#006D2C'] : ['#DEEBF7', '#08519C'])) };
const cart = (k) => 'TVM_I' + k + 'WC';
// what a table row shows: the name, then every indicator with 2 decimals
const grouped = (t) => { const [i, f] = t.split('.'); return i.replace(/\B(?=(\d{3})+$)/g, '\u00A0') + (f !== undefined ? '.' + f : ''); };
// (the last of several indicators holds shares with three decimals: large_atlas.js)
const rowOf = (e) => [gen.names[e]].concat(gen.values.map((v, k) => (v[e] === ABSENT ? 'нет данных'
  : grouped(v[e].toFixed(gen.values.length > 1 && k === gen.values.length - 1 ? 3 : 2)))));

async function size(page, width, height) {
  if (page.setViewportSize) await page.setViewportSize({ width, height });
  else await page.setViewport({ width, height });
}
async function open(page, index, paths = N) {
  await page.goto(pathToFileURL(index).href);
  await until(page, 'the atlas state', () => document.documentElement.dataset.atlas !== 'loading', null, 60000);
  const s = await page.evaluate(() => ({ s: document.documentElement.dataset.atlas, e: JSON.stringify(window.AtlasErrors) }));
  assert.strictEqual(s.s, 'ready', 'atlas state; errors ' + s.e);
  await until(page, 'the first map', (n) => document.querySelectorAll('.atlas-frame[data-frame="Map"] path.atlas-terr').length === n, paths, 60000);
}
const shot = (page, name, opts = {}) => page.screenshot(Object.assign({ path: path.join(artifacts, which + '-screen-' + name + '.png') }, opts));
const rows = (page) => page.evaluate(() => Array.from(document.querySelectorAll('.atlas-frame[data-frame="Table"] tbody tr[data-e]'),
  (r) => Number(r.dataset.e)));

async function lazyRows(page) {
  let built = await rows(page);
  assert.deepStrictEqual(built, Array.from({ length: CHUNK }, (_, i) => i), 'the first rows at once, in element order');
  const holders = await page.evaluate(() => document.querySelectorAll('.atlas-frame[data-frame="Table"] tr.atlas-lazy').length);
  assert.strictEqual(holders, N / CHUNK - 1, 'a placeholder for every further chunk');
  // the frame scrolled to its end: the last rows appear, the middle ones not
  await page.evaluate(() => { const f = document.querySelector('.atlas-frame[data-frame="Table"]'); f.scrollTop = f.scrollHeight; });
  await until(page, 'the last table row', (n) => !!document.querySelector('.atlas-frame[data-frame="Table"] tr[data-e="' + (n - 1) + '"]'), N);
  built = await rows(page);
  assert.ok(built.length < N && !built.includes(2 * CHUNK + 5), 'rows out of view stay unmade: ' + built.length);
  for (const e of [0, 57, N - 1]) {
    const cells = await page.evaluate((k) => Array.from(document.querySelector('.atlas-frame[data-frame="Table"] tr[data-e="' + k + '"]').cells,
      (c) => c.textContent), e);
    assert.deepStrictEqual(cells, rowOf(e), 'row of element ' + e);
  }
  // the chart's bars likewise
  const bars = () => page.evaluate(() => document.querySelectorAll('.atlas-frame[data-frame="Chart"] .atlas-bar-row').length);
  assert.strictEqual(await bars(), CHUNK, 'the first bars at once');
  await page.evaluate(() => { const f = document.querySelector('.atlas-frame[data-frame="Chart"]'); f.scrollTop = f.scrollHeight; });
  await until(page, 'the last bar', (n) => !!document.querySelector('.atlas-frame[data-frame="Chart"] .atlas-bar-row[data-e="' + (n - 1) + '"]'), N);
  assert.ok((await bars()) < N, 'bars out of view stay unmade');
}

// The map of the frame "Map": its fills, hints, legend, title; the same of a
// map that the cartogram draws afresh in a box of its own.
function mapOf(fresh) {
  const look = (box) => ({
    name: box.dataset.name,
    title: box.querySelector('.atlas-title').textContent,
    fills: Array.from(box.querySelectorAll('path.atlas-terr'), (p) => p.getAttribute('fill')),
    hints: Array.from(box.querySelectorAll('path.atlas-terr'), (p) => p.dataset.hint),
    elems: Array.from(box.querySelectorAll('path.atlas-terr'), (p) => Number(p.dataset.e)),
    hatched: Array.from(box.querySelectorAll('path.atlas-terr'), (p) => p.style.fill.startsWith('url(')),
    legend: Array.from(box.querySelectorAll('.atlas-legend-row'), (r) => [r.textContent, r.firstChild.dataset.color,
      r.firstChild.classList.contains('atlas-hatch')]),
  });
  const box = document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart');
  if (!fresh) return look(box);
  const d = document.body.appendChild(document.createElement('div'));
  window.AU[box.dataset.name].render(d);
  const r = look(d.firstChild);
  d.remove();
  return r;
}

async function recolour(page) {
  await page.evaluate(() => document.querySelectorAll('.atlas-frame[data-frame="Map"] path.atlas-terr').forEach((p, i) => { p.__k = i; }));
  for (const k of [1, 3, 0]) {
    await page.click('li.atlas-indicator[data-name="' + cart(k) + '"]');
    await until(page, 'map of indicator ' + k, (n) => document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart').dataset.name === n, cart(k));
    const kept = await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-frame[data-frame="Map"] path.atlas-terr'), (p, i) => p.__k === i));
    assert.strictEqual(kept.length, N, 'one path per territory');
    assert.ok(kept.every((x) => x), 'the same path elements, recoloured in place');
    const got = await page.evaluate(mapOf, false), want = await page.evaluate(mapOf, true);
    assert.deepStrictEqual(got, want, 'indicator ' + k + ' recoloured as a fresh map draws it');
    assert.deepStrictEqual(got.elems, gen.order, 'map objects keep their elements');
    assert.strictEqual(got.title, 'Показатель ' + (k + 1));
    const absent = gen.order.map((e) => gen.values[k][e] === ABSENT);
    const noData = got.legend.find((r) => r[0] === 'нет данных');
    assert.ok(noData, 'the legend lists absent data');
    assert.deepStrictEqual(got.fills.filter((f, i) => absent[i]), got.fills.filter((f, i) => absent[i]).map(() => noData[1]),
      'absent data keeps its colour');
    // absent data (white) is hatched when a class is near-white: the classes
    // begin, end and (with three colours) centre on the palette's colours
    const nearWhite = gen.palettes[k].some((c) => Math.min(...[1, 3, 5].map((i) => parseInt(c.substr(i, 2), 16))) >= 220);
    assert.deepStrictEqual(got.hatched, absent.map((a) => a && nearWhite), 'hatch of indicator ' + k);
    assert.deepStrictEqual(got.legend.filter((r) => r[0] === 'нет данных').map((r) => r[2]), [nearWhite], 'legend hatch of indicator ' + k);
  }
  if (which === 'chromium') {
    // listeners: none on a path, the svg holds them for all
    const s = await browser.cdp(page);
    const count = async (expr) => {
      const { result } = await s.send('Runtime.evaluate', { expression: expr });
      return (await s.send('DOMDebugger.getEventListeners', { objectId: result.objectId })).listeners.length;
    };
    assert.strictEqual(await count('document.querySelector(".atlas-frame[data-frame=Map] path.atlas-terr")'), 0, 'no listener on a path');
    assert.ok((await count('document.querySelector(".atlas-frame[data-frame=Map] svg")')) > 0, 'the map listens for its paths');
    await s.detach();
  }
}

async function keyboard(page, index) {
  await open(page, index);
  const focused = () => page.evaluate(() => {
    const a = document.activeElement;
    return { text: a.textContent.slice(0, 40), cls: a.className, k: a.dataset.k, tab: a.tabIndex };
  });
  // the tree: a folder "Разделы" (open) holding the group shown
  await page.keyboard.press('Tab');
  assert.deepStrictEqual(await focused(), { text: 'Показатели территорий', cls: 'atlas-tree-label', k: undefined, tab: 0 },
    'Tab reaches the tree\'s selected item');
  await page.keyboard.press('ArrowUp');
  assert.strictEqual((await focused()).text, 'Разделы');
  await page.keyboard.press('ArrowLeft');
  assert.ok(await page.evaluate(() => !document.activeElement.parentNode.classList.contains('atlas-open') &&
    document.activeElement.getAttribute('aria-expanded') === 'false'), 'ArrowLeft closes the folder');
  await page.keyboard.press('ArrowRight');
  assert.ok(await page.evaluate(() => document.activeElement.parentNode.classList.contains('atlas-open') &&
    document.activeElement.getAttribute('aria-expanded') === 'true'), 'ArrowRight opens the folder');
  await page.keyboard.press('ArrowDown');
  assert.strictEqual((await focused()).text, 'Показатели территорий');
  await page.keyboard.press('Enter');
  await until(page, 'the group shown again', () => document.documentElement.dataset.atlas === 'ready' &&
    !!document.querySelector('.atlas-frame[data-frame="Table"] .atlas-tablebox'));
  assert.deepStrictEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-frame[data-frame="Table"] th.atlas-corner'),
    (c) => c.textContent)), ['Территория'], 'the side-head caption in the corner cell');
  await page.keyboard.press('ArrowLeft');
  assert.strictEqual((await focused()).text, 'Разделы', 'ArrowLeft goes to the folder');

  // the indicator list
  await page.evaluate(() => document.querySelector('li.atlas-indicator[tabindex="0"]').focus());
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await until(page, 'the third indicator', (n) => document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart').dataset.name === n, cart(2));
  assert.deepStrictEqual(await page.evaluate(() => Array.from(document.querySelectorAll('li.atlas-indicator'), (l) => l.getAttribute('aria-selected'))),
    gen.values.map((_, k) => String(k === 2)), 'the chosen indicator is selected');

  // table rows: arrows move, Enter chooses; End makes the last chunk
  await page.evaluate(() => document.querySelector('.atlas-frame[data-frame="Table"] tbody tr[tabindex="0"]').focus());
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  const marked = () => page.evaluate(() => ({
    rows: Array.from(document.querySelectorAll('.atlas-frame[data-frame="Table"] tr.atlas-current'), (r) => r.dataset.e),
    paths: Array.from(document.querySelectorAll('.atlas-frame[data-frame="Map"] path.atlas-current'), (p) => p.dataset.e),
  }));
  assert.deepStrictEqual(await marked(), { rows: ['2'], paths: ['2'] }, 'the third row chosen: its element is current');
  await page.keyboard.press('End');
  assert.deepStrictEqual(await focused(), { text: rowOf(N - 1).join('').slice(0, 40), cls: '', k: String(N - 1), tab: 0 }, 'End reaches the last row');
  await page.keyboard.press('Enter');
  assert.deepStrictEqual(await marked(), { rows: [String(N - 1)], paths: [String(N - 1)] });

  // an element at index -1 of a subspace takes no row and no bar
  const gap = await page.evaluate(() => {
    TUC(TCSS, 'CSS_Gap', 'World', [], [4, -1, 7]);
    TUC(TVD, 'TVD_Gap', 'CSS_Gap', []).Set([1, 2, 3], 5, 5, 6);
    const d = document.body.appendChild(document.createElement('div'));
    TUC(TVT, 'TVT_Gap', 4, 'Table', ['TVD_Gap'], ['TVA_I0'], [5], -1, '', [], 'CSS_Gap', []).render(d);
    TUC(TVH, 'TVH_Gap', 4, 'Chart', ['TVD_Gap'], ['TVA_I0'], [5], '', [], '', []).render(d);
    const r = { rows: Array.from(d.querySelectorAll('tbody tr'), (t) => t.dataset.e), bars: Array.from(d.querySelectorAll('.atlas-bar-row'), (b) => b.dataset.e) };
    d.remove();
    return r;
  });
  assert.deepStrictEqual(gap, { rows: ['4', '7'], bars: ['4', '7'] }, 'no row or bar for index -1');
}

const rect = (sel) => {
  const e = document.querySelector(sel);
  if (!e) return null;
  const r = e.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height, display: getComputedStyle(e).display };
};

async function layout(page, index) {
  await size(page, 1280, 800);
  await open(page, index);
  const wide = await page.evaluate((r) => {
    const rect = eval(r), f = document.querySelector('.atlas-frame[data-frame="Map"]');
    return { frame: rect('.atlas-frame[data-frame="Map"]'), map: rect('.atlas-frame[data-frame="Map"] svg'),
      legend: rect('.atlas-frame[data-frame="Map"] .atlas-legend'), scrolls: f.scrollHeight > f.clientHeight + 1 };
  }, '(' + rect.toString() + ')');
  assert.ok(!wide.scrolls, 'the map frame needs no scrolling');
  assert.ok(wide.legend.bottom <= Math.min(800, wide.frame.bottom) && wide.legend.right <= wide.frame.right, 'the legend is visible: ' + JSON.stringify(wide));
  // as large as the frame lets it be: half its width at least, or (a low
  // frame) most of its height
  assert.ok((wide.map.width >= 0.5 * wide.frame.width || wide.map.height >= 0.8 * wide.frame.height) && wide.map.right <= wide.frame.right,
    'the map fills its frame: ' + JSON.stringify(wide));
  await shot(page, '1280x800');

  await size(page, 390, 844);
  await open(page, index);
  const narrow = await page.evaluate((r) => {
    const rect = eval(r);
    return { frames: Array.from(document.querySelectorAll('.atlas-frame'), (f) => { const b = f.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; }),
      width: document.scrollingElement.scrollWidth, view: document.documentElement.clientWidth, map: rect('.atlas-frame[data-frame="Map"] svg'), legend: rect('.atlas-frame[data-frame="Map"] .atlas-legend') };
  }, '(' + rect.toString() + ')');
  // (the view is the screen less a scroll bar where the browser draws one)
  assert.ok(narrow.view > 360 && narrow.width <= narrow.view, 'nothing wider than the screen: ' + narrow.width + ' > ' + narrow.view);
  // one under another as they stand on the screen (the map's frame first)
  narrow.frames.sort((a, b) => a[1] - b[1]);
  narrow.frames.forEach((f, i) => {
    assert.ok(f[0] === narrow.frames[0][0] && f[2] >= narrow.view - 1, 'frame ' + i + ' spans the screen: ' + JSON.stringify(f));
    if (i) assert.ok(f[1] >= narrow.frames[i - 1][1] + narrow.frames[i - 1][3] - 1, 'frame ' + i + ' under the one before');
  });
  assert.ok(narrow.map.width >= narrow.view - 30 && narrow.legend.top >= narrow.map.bottom - 1 && narrow.legend.right <= narrow.view, 'legend under the map: ' + JSON.stringify(narrow));
  await shot(page, '390x844');

  // print: the tree out, the map and legend whole, every row of the table
  await size(page, 1280, 800);
  await open(page, SAMPLE, 177);
  // A4 given by its size (puppeteer's page formats come out 2.54 times too
  // small in firefox)
  await page.pdf({ path: path.join(artifacts, which + '-screen-print.pdf'), printBackground: true, width: '21cm', height: '29.7cm' });
  assert.deepStrictEqual(await page.evaluate(() => ({ rows: document.querySelectorAll('.atlas-frame[data-frame="Table"] tbody tr[data-e]').length,
    holders: document.querySelectorAll('.atlas-frame[data-frame="Table"] tr.atlas-lazy').length })), { rows: 177, holders: 0 },
  'a printed page holds every row');
  // the print media in the page itself (firefox's driver cannot emulate it)
  if (which !== 'chromium') return;
  await page.emulateMedia({ media: 'print' });
  const printed = await page.evaluate((r) => {
    const rect = eval(r);
    return { tree: rect('.atlas-frame[data-frame="Tree"]').display, map: rect('.atlas-frame[data-frame="Map"] svg'),
      legend: rect('.atlas-frame[data-frame="Map"] .atlas-legend'), rows: document.querySelectorAll('tbody tr[data-e]').length };
  }, '(' + rect.toString() + ')');
  assert.strictEqual(printed.tree, 'none', 'the tree is not printed');
  assert.ok(printed.map.height > 200 && printed.legend.height > 50 && printed.legend.top < printed.map.bottom + 400, 'map and legend printed: ' + JSON.stringify(printed));
  const clip = { x: 0, y: 0, width: 1280, height: 1400 };
  await shot(page, 'print', { fullPage: true, clip });
}

let browser;
(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  let failed = false;
  try {
    const site = { index: LARGE };
    browser = await launchBrowser(which, { width: 1280, height: 800 });
    const page = browser.page, errors = [];
    page.on('console', (m) => { if ((typeof m.type === 'function' ? m.type() : m.type) === 'error') errors.push('console: ' + m.text()); });
    page.on('pageerror', (e) => errors.push('page: ' + (e && e.message)));
    const steps = [['lazy rows', () => open(page, site.index).then(() => lazyRows(page))], ['recolour', () => recolour(page)],
      ['keyboard', () => keyboard(page, site.index)], ['layout', () => layout(page, site.index)]];
    for (const [name, step] of steps) {
      const t0 = Date.now();
      await step();
      console.log(which + ' ' + name + ': ' + (Date.now() - t0) + ' ms');
    }
    assert.deepStrictEqual(errors, [], 'console and page errors');
  } catch (e) {
    failed = true;
    console.error(which + ': ' + (e && e.stack ? e.stack : e));
    if (browser) await browser.page.screenshot({ path: path.join(artifacts, which + '-screen-failure.png') }).catch(() => {});
  } finally {
    if (browser) await browser.close().catch(() => {});
  }
  process.exit(failed ? 1 : 0);
})();
