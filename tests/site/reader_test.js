// The atlases p3r publishes (publish_sites.sh: the sample packed, a large
// generated atlas), opened from file:// in chromium or firefox and used as a
// reader does, at a small desktop (1366x768), a phone (390x844, touch), a
// phone held sideways (844x390, touch) and on paper:
// - the page has its lang, the atlas title as a heading and the source line
//   of the settings; the map's svg has a role and a label;
// - one choice of indicator (the list or the diagram's buttons) drives the
//   map, its legend, the diagram (title, pressed button, bars) and the
//   table's marked column;
// - a territory clicked on the map gets its table row and bar made and
//   brought into view (the bar also below the diagram's title and buttons
//   when the reader dragged its frame lower than they are); its tooltip reads "name - grouped value units", a
//   special value without units;
// - no two legend texts read the same; Russia's fertility class says 1.61;
//   the large atlas's shares (0.001 .. 0.998, finer than the scale's
//   precision): every territory in a class whose text names its value;
// - every bar with a value stands out from its track (the deaths' palest
//   grey); GDP growth: a negative value left of the zero line, a positive
//   one right of it; a special value's tooltip without the pattern's units;
// - small desktop: several bars and rows in view, a frame resized by dragging;
// - phones: one column, the map's frame first with its legend on the first
//   screen, 44 px tap targets, the diagram folded, the table's headers and
//   names in view after it scrolled down and sideways (the wheel), the
//   tooltip gone on a scroll or a tap elsewhere, bar names whole words;
// - print (PDF, pdftotext): the title, and the source line at the foot of
//   every page.
// Screenshots and the PDF go to the artifacts folder.
// - every view of the large atlas shows (views.js).
//   node reader_test.js chromium|firefox <sites folder> <artifacts folder>
'use strict';
const fs = require('fs');
const path = require('path');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const { pathToFileURL } = require('url');
const { launchBrowser, until } = require('./browsers');
const { NO_DATA } = require('./large_atlas');
const { clickEverything } = require('./views');

const which = process.argv[2];
const sites = path.resolve(process.argv[3]);
const artifacts = path.resolve(process.argv[4]);
const SAMPLE = path.join(sites, 'sample', 'atlas', 'index.htm'), LARGE = path.join(sites, 'large', 'atlas', 'index.htm');

// digits grouped by threes with a no-break space, the fraction left alone
const grouped = (t) => { const [i, f] = String(t).split('.'); return i.replace(/\B(?=(\d{3})+$)/g, '\u00A0') + (f !== undefined ? '.' + f : ''); };

// the sample's table: codes (element order) and every indicator's cells
const csv = new TextDecoder('windows-1251').decode(fs.readFileSync(path.join(__dirname, '..', '..', 'data', 'sample', 'indicators.csv')))
  .split('\r\n').filter((l) => l).map((l) => l.split(';'));
const codes = csv[0].slice(6), elem = (code) => codes.indexOf(code);
const sampleRow = (id) => csv.find((r) => r[0] === 'D' && r[1] === id);

async function open(page, index, paths) {
  await page.goto(pathToFileURL(index).href);
  await until(page, 'the atlas state', () => document.documentElement.dataset.atlas !== 'loading', null, 60000);
  const s = await page.evaluate(() => ({ s: document.documentElement.dataset.atlas, e: JSON.stringify(window.AtlasErrors) }));
  assert.strictEqual(s.s, 'ready', 'atlas state; errors ' + s.e);
  await until(page, 'the first map', (n) => document.querySelectorAll('.atlas-frame[data-frame="Map"] path.atlas-terr').length === n, paths, 60000);
}
const shot = (page, name, full) => page.screenshot({ path: path.join(artifacts, which + '-reader-' + name + '.png'), fullPage: !!full });

// What the views show: map name and title, svg role and label, legend
// texts, diagram title, pressed button, first bar, the table's marked column.
function views() {
  const q = (s) => document.querySelector(s), qa = (s) => Array.from(document.querySelectorAll(s));
  const cart = q('.atlas-frame[data-frame="Map"] .atlas-cart'), svg = cart.querySelector('svg');
  const bar = q('.atlas-frame[data-frame="Chart"] .atlas-bar-row');
  return {
    map: cart.dataset.name, mapTitle: cart.querySelector('.atlas-title').textContent,
    role: svg.getAttribute('role'), label: svg.getAttribute('aria-label'),
    legend: Array.from(cart.querySelectorAll('.atlas-legend-text'), (t) => t.textContent),
    selected: qa('li.atlas-indicator[aria-selected="true"]').map((l) => l.dataset.name),
    chartTitle: q('.atlas-frame[data-frame="Chart"] .atlas-diagram-head > .atlas-title').textContent,
    pressed: qa('.atlas-frame[data-frame="Chart"] button.atlas-vector[aria-pressed="true"]').map((b) => b.textContent),
    buttons: qa('.atlas-frame[data-frame="Chart"] button.atlas-vector').length,
    firstBar: bar ? [Number(bar.dataset.e), bar.querySelector('.atlas-bar-value').textContent] : null,
    chosenColumn: qa('.atlas-frame[data-frame="Table"] thead th.atlas-chosen').map((t) => t.textContent),
  };
}
// A point of the window where the path of element e is the topmost thing.
async function pointOf(e) {
  const p = document.querySelector('.atlas-frame[data-frame="Map"] path.atlas-terr[data-e="' + e + '"]');
  p.scrollIntoView({ block: 'center' });
  // the scroll's events come with the next frames
  for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
  const r = p.getBoundingClientRect();
  for (let k = 1; k < 30; k++) {
    for (let j = 1; j < k; j++) {
      const x = r.left + (r.width * j) / k, y = r.top + (r.height * (k - j)) / k;
      if (document.elementFromPoint(x, y) === p) return { x, y };
    }
  }
  return null;
}
// Whether the item (a table row or bar of element e) lies inside its frame's view.
function inView([frame, sel]) {
  const f = document.querySelector('.atlas-frame[data-frame="' + frame + '"]'), el = f.querySelector(sel);
  if (!el) return { made: false };
  const a = f.getBoundingClientRect(), b = el.getBoundingClientRect(), head = f.querySelector('thead, .atlas-diagram-head');
  const top = a.top + (head ? head.getBoundingClientRect().height : 0);
  return { made: true, inView: b.top >= top - 1 && b.bottom <= a.bottom + 1, current: el.classList.contains('atlas-current') };
}
// The bars made in the diagram: element, value text, where the bar and the
// zero line lie in the track, and how far the bar's edge stands out from
// the track (contrast ratio of its border, or of its fill when it has none).
function barsDrawn() {
  const lum = (c) => {
    const m = /rgba?\((\d+), (\d+), (\d+)/.exec(c);
    const ch = (x) => { x /= 255; return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(+m[1]) + 0.7152 * ch(+m[2]) + 0.0722 * ch(+m[3]);
  };
  const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  return Array.from(document.querySelectorAll('.atlas-frame[data-frame="Chart"] .atlas-bar-row'), (r) => {
    const b = r.querySelector('.atlas-bar'), t = r.querySelector('.atlas-bar-track'), z = t.querySelector('.atlas-bar-zero');
    const bs = getComputedStyle(b), ts = getComputedStyle(t), br = b.getBoundingClientRect(), tr = t.getBoundingClientRect();
    const edge = parseFloat(bs.borderLeftWidth) > 0 ? bs.borderLeftColor : bs.backgroundColor;
    return { e: Number(r.dataset.e), value: r.querySelector('.atlas-bar-value').textContent, shown: br.width > 0 && br.height > 0,
      left: br.left - tr.left, right: br.right - tr.left, zero: z ? z.getBoundingClientRect().left - tr.left : null,
      contrast: ratio(edge, ts.backgroundColor) };
  });
}
const tip = (page) => page.evaluate(() => { const t = document.getElementById('atlas-tip'); return t && !t.hidden ? t.textContent : null; });

async function clickTerritory(page, e, touch) {
  // the scroll events of a scroll just made come with the next frame; one
  // after the tap would take its tooltip away (seen in firefox on a busy
  // machine), so two frames pass first
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  let pt = null;
  // (a page still settling after a scroll may answer no point at first)
  for (let i = 0; i < 5 && !pt; i++) {
    if (i) await new Promise((r) => setTimeout(r, 200));
    pt = await page.evaluate(pointOf, e);
  }
  assert.ok(pt, 'a point of territory ' + e);
  if (touch) await page.touchscreen.tap(pt.x, pt.y); else await page.mouse.click(pt.x, pt.y);
}
async function pick(page, name) {
  await page.click('li.atlas-indicator[data-name="' + name + '"]');
  await until(page, 'the map of ' + name, (n) => document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart').dataset.name === n, name);
  return page.evaluate(views);
}
function oneChoice(v, what) {
  assert.strictEqual(v.role, 'img', what + ': map role');
  assert.strictEqual(v.label, v.mapTitle, what + ': map label');
  assert.strictEqual(v.chartTitle, v.mapTitle, what + ': the diagram names the mapped indicator');
  assert.deepStrictEqual(v.selected, [v.map], what + ': the list marks it');
  assert.strictEqual(v.pressed.length, 1, what + ': one pressed button');
  // the column's head names the indicator, its units after a comma where the settings give them
  assert.ok(v.chosenColumn.length === 1 && v.pressed.length === 1 &&
    (v.chosenColumn[0] === v.pressed[0] || v.chosenColumn[0].startsWith(v.pressed[0] + ', ')),
  what + ': the table marks its column: ' + JSON.stringify([v.chosenColumn, v.pressed]));
  assert.strictEqual(new Set(v.legend).size, v.legend.length, what + ': legend texts differ: ' + JSON.stringify(v.legend));
}

async function sampleDesktop(page) {
  await open(page, SAMPLE, 177);
  const head = await page.evaluate(() => ({ lang: document.documentElement.lang, h1: document.querySelector('h1').textContent,
    source: document.querySelector('.atlas-source').textContent, title: document.title }));
  assert.deepStrictEqual({ lang: head.lang, h1: head.h1 }, { lang: 'ru', h1: head.title }, 'lang and heading');
  assert.ok(head.h1.length > 0, 'the atlas title');
  assert.ok(/CIA World Factbook/.test(head.source) && /Natural Earth/.test(head.source), 'source line: ' + head.source);
  let v = await page.evaluate(views);
  oneChoice(v, 'start');
  assert.ok(v.buttons > 1, 'the diagram has a button per indicator');
  // every indicator of the list: map, legend, diagram and table follow it
  const inds = await page.evaluate(() => Array.from(document.querySelectorAll('li.atlas-indicator'), (l) => l.dataset.name));
  for (const n of inds.slice().reverse()) oneChoice(await pick(page, n), n);
  // the deaths: the diagram's first bar is the first country's death rate
  v = await pick(page, 'TVM_DeathsWC');
  const deaths = sampleRow('Deaths').slice(6);
  assert.strictEqual(v.firstBar[1], deaths[v.firstBar[0]] === NO_DATA ? NO_DATA : grouped(Number(deaths[v.firstBar[0]]).toFixed(2)), 'first bar');
  // every bar with a value stands out from its track: the palest grey of
  // the deaths (Algeria's 4.31) too
  await clickTerritory(page, elem('012'), false);
  let drawn = await page.evaluate(barsDrawn);
  const withValue = drawn.filter((b) => b.value !== NO_DATA);
  assert.ok(withValue.some((b) => b.e === elem('012')) && withValue.length >= 10, 'Algeria\'s bar among those made: ' + withValue.length);
  const faint = withValue.filter((b) => !b.shown || b.contrast < 3);
  assert.deepStrictEqual(faint.slice(0, 5), [], 'deaths: bars that do not stand out from the track');
  // GDP growth: Iraq's -2.4 left of the zero line, the USA's +2.4 right of it, as long
  await page.click('li.atlas-item[data-name="TVG_WGEconomy"] > .atlas-tree-label');
  await until(page, 'the economy group', () => !!document.querySelector('li.atlas-indicator[data-name="TVM_GrowthWC"]'));
  v = await pick(page, 'TVM_GrowthWC');
  await clickTerritory(page, elem('368'), false);
  await clickTerritory(page, elem('840'), false);
  drawn = await page.evaluate(barsDrawn);
  const iraq = drawn.find((b) => b.e === elem('368')), us = drawn.find((b) => b.e === elem('840'));
  assert.ok(iraq && us && iraq.zero !== null, 'growth: the bars of Iraq and the USA and a zero line: ' + JSON.stringify([iraq, us]));
  assert.ok(Math.abs(iraq.right - iraq.zero) <= 1.5 && iraq.left < iraq.zero - 3, 'Iraq\'s -2.4 runs left from the zero line: ' + JSON.stringify(iraq));
  assert.ok(Math.abs(us.left - us.zero) <= 1.5 && us.right > us.zero + 3, 'the USA\'s +2.4 runs right from the zero line: ' + JSON.stringify(us));
  assert.ok(Math.abs((iraq.zero - iraq.left) - (us.right - us.zero)) <= 1.5, 'equal lengths for -2.4 and +2.4');
  assert.ok(drawn.filter((b) => b.value !== NO_DATA).every((b) => b.shown && b.contrast >= 3), 'growth: every bar stands out');
  await shot(page, 'sample-growth-bars');
  // GDP per head: its pattern writes the units as words; no data reads alone
  v = await pick(page, 'TVM_GDPpcWC');
  await clickTerritory(page, elem('010'), false);
  assert.strictEqual(await tip(page), 'Антарктида: нет данных', 'GDP per head: tooltip of no data');
  await clickTerritory(page, elem('840'), false);
  assert.strictEqual(await tip(page), 'США: 54\u00A0600 долл. на человека', 'GDP per head: tooltip of a value');
  await page.click('li.atlas-item[data-name="TVG_WGPeople"] > .atlas-tree-label');
  await until(page, 'the people group', () => !!document.querySelector('li.atlas-indicator[data-name="TVM_FertWC"]'));
  v = await page.evaluate(views);
  // a button of the diagram: the map and the list follow
  const before = v.map;
  await page.click('.atlas-frame[data-frame="Chart"] button.atlas-vector[aria-pressed="false"]');
  await until(page, 'another map', (n) => document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart').dataset.name !== n, before);
  v = await page.evaluate(views);
  oneChoice(v, 'a diagram button');
  // fertility: Russia (1.61) lies in a class whose text says so
  v = await pick(page, 'TVM_FertWC');
  const ru = await page.evaluate((e) => {
    const col = document.querySelector('.atlas-frame[data-frame="Map"] path.atlas-terr[data-e="' + e + '"]').getAttribute('fill');
    const row = Array.from(document.querySelectorAll('.atlas-frame[data-frame="Map"] .atlas-legend-row')).find((r) => r.firstChild.dataset.color === col);
    return row && row.textContent;
  }, elem('643'));
  const [lo, hi] = (ru || '').split(' - ').map(Number);
  assert.ok(lo <= 1.61 && 1.61 <= hi, 'Russia\'s fertility class: ' + ru);
  // population: the tooltips of the USA and Antarctica; the USA's row and bar in view
  v = await pick(page, 'TVM_PopWC');
  assert.ok(v.legend.includes('30\u00A0000\u00A0000 - 100\u00A0000\u00A0000'), 'grouped legend: ' + JSON.stringify(v.legend));
  const usa = elem('840');
  await clickTerritory(page, usa, false);
  assert.strictEqual(await tip(page), 'США - 321\u00A0368\u00A0864 чел.', 'tooltip');
  assert.deepStrictEqual(await page.evaluate(inView, ['Table', 'tr[data-e="' + usa + '"]']), { made: true, inView: true, current: true }, 'the USA\'s row');
  assert.deepStrictEqual(await page.evaluate(inView, ['Chart', '.atlas-bar-row[data-e="' + usa + '"]']), { made: true, inView: true, current: true }, 'the USA\'s bar');
  await clickTerritory(page, elem('010'), false);
  assert.strictEqual(await tip(page), 'Антарктида - нет данных', 'tooltip of no data');
  await shot(page, 'sample-1366x768');
  // several bars and rows in the low window; the gap between diagram and table dragged
  const seen = await page.evaluate(() => {
    const count = (frame, sel) => {
      const f = document.querySelector('.atlas-frame[data-frame="' + frame + '"]'), a = f.getBoundingClientRect();
      return Array.from(f.querySelectorAll(sel)).filter((r) => { const b = r.getBoundingClientRect(); return b.height > 0 && b.top >= a.top && b.bottom <= a.bottom; }).length;
    };
    const c = document.querySelector('.atlas-frame[data-frame="Chart"]').getBoundingClientRect(), t = document.querySelector('.atlas-frame[data-frame="Table"]').getBoundingClientRect();
    return { bars: count('Chart', '.atlas-bar-row'), rows: count('Table', 'tbody tr[data-e]'), chart: c.height, gap: [c.left + c.width / 2, (c.bottom + t.top) / 2] };
  });
  assert.ok(seen.bars >= 5 && seen.rows >= 4, 'bars and rows in view at 1366x768: ' + JSON.stringify(seen));
  await page.mouse.move(seen.gap[0], seen.gap[1]);
  await page.mouse.down();
  await page.mouse.move(seen.gap[0], seen.gap[1] + 30);
  await page.mouse.move(seen.gap[0], seen.gap[1] + 60);
  await page.mouse.up();
  const grown = await page.evaluate(() => document.querySelector('.atlas-frame[data-frame="Chart"]').getBoundingClientRect().height);
  assert.ok(Math.abs(grown - seen.chart - 60) < 8, 'the diagram frame dragged 60 px taller: ' + seen.chart + ' -> ' + grown);
  await shot(page, 'sample-1366x768-dragged');
  await printed(page);
}

async function phone(page, width, height) {
  if (page.setViewportSize) await page.setViewportSize({ width, height });
  else await page.setViewport({ width, height, hasTouch: true, isMobile: true });
  await open(page, SAMPLE, 177);
  const lay = await page.evaluate(() => ({
    frames: Array.from(document.querySelectorAll('.atlas-frame'), (f) => { const b = f.getBoundingClientRect(); return [b.left, b.top, b.width, b.height, f.dataset.frame]; }),
    view: document.documentElement.clientWidth, width: document.scrollingElement.scrollWidth,
    coarse: matchMedia('(pointer: coarse)').matches,
  }));
  const what = width + 'x' + height;
  if (!lay.coarse) console.log(which + ' ' + what + ': no coarse pointer emulated, tap targets not measured');
  assert.ok(lay.width <= lay.view, what + ': nothing wider than the screen');
  // one under another, as they stand on the screen (the map's frame first)
  lay.frames.sort((a, b) => a[1] - b[1]);
  assert.ok(/Map/.test(lay.frames[0][4]), what + ': the map\'s frame first: ' + JSON.stringify(lay.frames.map((f) => f[4])));
  lay.frames.forEach((f, i) => {
    assert.ok(f[0] === lay.frames[0][0] && f[2] >= lay.view - 1, what + ': frame ' + f[4] + ' spans the screen: ' + JSON.stringify(f));
    if (i) assert.ok(f[1] >= lay.frames[i - 1][1] + lay.frames[i - 1][3] - 1, what + ': frame ' + f[4] + ' under the one before');
  });
  const chart = lay.frames.find((f) => f[4] === 'Chart');
  assert.ok(chart[3] < 1000, what + ': the diagram folded, ' + chart[3] + ' px high');
  if (lay.coarse) {
    const small = await page.evaluate(() => Array.from(document.querySelectorAll(
      '.atlas-indicator, .atlas-vector, .atlas-more, .atlas-bar-row, .atlas-frame[data-frame="Table"] tbody tr[data-e], .atlas-tree-label'))
      .map((e) => [e.className || e.tagName, e.getBoundingClientRect().height]).filter((x) => x[1] > 0 && x[1] < 43.5));
    assert.deepStrictEqual(small.slice(0, 5), [], what + ': tap targets of 44 px');
  }
  const cut = await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-bar-name'))
    .filter((n) => n.getClientRects().length && n.scrollWidth > n.clientWidth + 1).map((n) => n.textContent));
  assert.deepStrictEqual(cut, [], what + ': bar names whole');
  await shot(page, 'sample-' + what);
  // the first screen: the map with its legend
  const first = await page.evaluate(firstScreen);
  assert.ok(first.scrolled === 0 && first.map[0] >= 0 && first.map[1] <= first.height && first.legend[0] >= 0 && first.legend[1] <= first.height,
    what + ': the map and its legend on the first screen: ' + JSON.stringify(first));
  // the table: down past its first rows, then sideways; its headers and
  // names stay where the reader sees them
  await page.evaluate(() => document.querySelector('.atlas-frame[data-frame="Table"] thead').scrollIntoView());
  const tb = await page.evaluate(() => { const b = document.querySelector('.atlas-frame[data-frame="Table"] tbody').getBoundingClientRect(); return [innerWidth / 2, Math.max(b.top, 0) + 60]; });
  const top = (await page.evaluate(tableKept)).firstRow;
  await page.mouse.move(tb[0], Math.min(tb[1], height - 20));
  await wheel(page, 0, Math.round(height * 0.8));
  await wheel(page, 0, Math.round(height * 0.8));
  await wheel(page, 300, 0);
  const kept = await page.evaluate(tableKept);
  await shot(page, 'sample-' + what + '-table');
  assert.ok(kept.firstRow !== null && kept.firstRow !== top && kept.sideways > 0, what + ': the table scrolled down and sideways: ' + JSON.stringify(kept).slice(0, 300));
  assert.ok(kept.head.length > 0 && kept.head.every((h) => h.seen), what + ': the column headers in view: ' + JSON.stringify(kept.head.filter((h) => !h.seen)));
  assert.ok(kept.names.length > 2 && kept.names.every((n) => n.seen), what + ': the names in view: ' + kept.names.length + ', hidden ' + JSON.stringify(kept.names.filter((n) => !n.seen)));
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.evaluate(() => document.querySelector('.atlas-frame[data-frame="Chart"]').scrollIntoView());
  await shot(page, 'sample-' + what + '-diagram');
  await page.evaluate(() => window.scrollTo(0, 0));
  // the tooltip: a tap shows it, a scroll or a tap elsewhere takes it away
  const usa = elem('840');
  await clickTerritory(page, usa, lay.coarse);
  assert.strictEqual(await tip(page), 'США - 321\u00A0368\u00A0864 чел.', what + ': tooltip');
  await page.evaluate(() => window.scrollBy(0, 40));
  await until(page, 'the tooltip gone on scroll', () => document.getElementById('atlas-tip').hidden);
  await clickTerritory(page, usa, lay.coarse);
  assert.ok(await tip(page), what + ': tooltip again');
  const h = await page.evaluate(() => { const r = document.querySelector('h1').getBoundingClientRect(); window.scrollTo(0, 0); return 0; });
  if (lay.coarse) await page.touchscreen.tap(20, 12); else await page.mouse.click(20, 12 + h);
  await until(page, 'the tooltip gone on a tap elsewhere', () => document.getElementById('atlas-tip').hidden);
  // the rest of the diagram on request
  await page.click('.atlas-frame[data-frame="Chart"] .atlas-more');
  const shown = await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-frame[data-frame="Chart"] .atlas-bar-row')).filter((r) => r.getClientRects().length).length);
  assert.ok(shown > 10, what + ': all bars on request, ' + shown);
}

// The first screen of a phone: the map's picture and its legend inside it.
function firstScreen() {
  const cart = document.querySelector('.atlas-frame[data-frame="Map"] .atlas-cart');
  const r = (el) => { const b = el.getBoundingClientRect(); return [Math.round(b.top), Math.round(b.bottom)]; };
  return { height: innerHeight, scrolled: scrollY, map: r(cart.querySelector('svg')), legend: r(cart.querySelector('.atlas-legend')) };
}
// The table of a phone after the reader scrolled it: header cells across the
// screen and the names of the rows in view are the topmost things where they lie.
function tableKept() {
  const f = document.querySelector('.atlas-frame[data-frame="Table"]'), vw = innerWidth, vh = innerHeight;
  const on = (el, x, y) => el.contains(document.elementFromPoint(x, y));
  // (a header cell passing under the corner cell shows the part beside it)
  const ths = Array.from(f.querySelectorAll('thead th')), corner = ths[0].getBoundingClientRect();
  // (the table's box ends before its own scroll bar, which a cell passes under)
  const tbox = f.querySelector('.atlas-tablebox'), right = Math.min(vw, tbox.getBoundingClientRect().left + tbox.clientLeft + tbox.clientWidth);
  const head = ths.map((th, i) => {
    const b = th.getBoundingClientRect(), lo = Math.max(b.left, i ? corner.right : 0, 0), hi = Math.min(b.right, right), y = b.top + b.height / 2;
    return hi - lo < 8 ? null : { text: th.textContent, top: Math.round(b.top), seen: y > 0 && y < vh && on(th, (lo + hi) / 2, y) };
  }).filter((h) => h);
  // the rows between the header and the foot of the table's box or the screen
  const under = Math.max(corner.bottom, 0), foot = Math.min(vh, f.querySelector('.atlas-tablebox').getBoundingClientRect().bottom);
  const rows = Array.from(f.querySelectorAll('tbody tr[data-e]')).filter((tr) => { const b = tr.getBoundingClientRect(); return b.height > 0 && b.top >= under && b.bottom <= foot; });
  const names = rows.map((tr) => { const th = tr.querySelector('th'), b = th.getBoundingClientRect(); return { name: th.textContent, seen: b.left >= -1 && on(th, b.left + 6, b.top + b.height / 2) }; });
  const box = f.querySelector('.atlas-tablebox');
  return { head, names, firstRow: rows.length ? Number(rows[0].dataset.e) : null,
    sideways: Math.max(box.scrollLeft, f.scrollLeft, document.scrollingElement.scrollLeft) };
}
async function wheel(page, dx, dy) {
  if (page.setViewportSize) await page.mouse.wheel(dx, dy); else await page.mouse.wheel({ deltaX: dx, deltaY: dy });
  await new Promise((r) => setTimeout(r, 300));
}

async function printed(page) {
  const pdf = path.join(artifacts, which + '-reader-sample.pdf');
  await page.pdf({ path: pdf, width: '210mm', height: '297mm', printBackground: true });
  const text = execFileSync('pdftotext', ['-enc', 'UTF-8', pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  const title = await page.evaluate(() => document.title);
  assert.ok(text.includes(title), 'the title on paper');
  assert.ok(text.includes('CIA World Factbook') && text.includes('Natural Earth'), 'the source line on paper');
  // the source line at the foot of every page
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);
  const without = [];
  for (let i = 1; i <= pages; i++) {
    const lines = execFileSync('pdftotext', ['-layout', '-enc', 'UTF-8', '-f', String(i), '-l', String(i), pdf, '-'], { encoding: 'utf8' })
      .split('\n').map((l) => l.trim()).filter((l) => l && l !== '\f');
    if (!lines.slice(-2).join(' ').includes('Natural Earth')) without.push(i + ': ' + lines.slice(-2).join(' | '));
  }
  assert.ok(pages > 1, 'printed pages: ' + pages);
  assert.deepStrictEqual(without, [], 'pages without the source line at their foot (of ' + pages + ')');
}

// Drags the gap between the diagram's frame and the table's until the
// diagram's frame is the given height, lower than its title and buttons.
async function lowDiagram(page, height) {
  const at = await page.evaluate(() => {
    const c = document.querySelector('.atlas-frame[data-frame="Chart"]').getBoundingClientRect(), t = document.querySelector('.atlas-frame[data-frame="Table"]').getBoundingClientRect();
    return { x: c.left + c.width / 2, y: (c.bottom + t.top) / 2, height: c.height };
  });
  const to = at.y - (at.height - height);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(at.x, (at.y + to) / 2);
  await page.mouse.move(at.x, to);
  await page.mouse.up();
  const now = await page.evaluate(() => {
    const f = document.querySelector('.atlas-frame[data-frame="Chart"]'), s = getComputedStyle(f);
    return { height: f.getBoundingClientRect().height, inside: f.clientHeight - parseFloat(s.paddingTop) - parseFloat(s.paddingBottom),
      head: document.querySelector('.atlas-diagram-head').scrollHeight };
  });
  assert.ok(Math.abs(now.height - height) < 4 && now.head > now.inside, 'the diagram\'s frame dragged lower than its title and buttons: ' + JSON.stringify(now));
}

async function large(page) {
  const { values } = JSON.parse(fs.readFileSync(path.join(sites, 'large-src', 'values.json'), 'utf8'));
  await open(page, LARGE, values[0].length);
  let v = await pick(page, 'TVM_I3WC');
  oneChoice(v, 'large atlas');
  const val = (k, e) => (values[k][e] === null ? NO_DATA : grouped(values[k][e].toFixed(2)));
  assert.strictEqual(v.firstBar[1], val(3, v.firstBar[0]), 'large atlas: first bar');
  // a territory far past the rows and bars made so far
  const e = values[0].length - 7;
  assert.deepStrictEqual(await page.evaluate(inView, ['Table', 'tr[data-e="' + e + '"]']), { made: false }, 'the row not made yet');
  await clickTerritory(page, e, false);
  assert.strictEqual(await tip(page), 'Территория ' + (e + 1) + ' - ' + val(3, e) + (values[3][e] === null ? '' : ' ед.'), 'large atlas: tooltip');
  assert.deepStrictEqual(await page.evaluate(inView, ['Table', 'tr[data-e="' + e + '"]']), { made: true, inView: true, current: true }, 'large atlas: the row');
  assert.deepStrictEqual(await page.evaluate(inView, ['Chart', '.atlas-bar-row[data-e="' + e + '"]']), { made: true, inView: true, current: true }, 'large atlas: the bar');
  await shot(page, 'large-1366x768');
  // the diagram's frame dragged low, under the height of its title and
  // buttons: a territory clicked still gets its bar in view below them
  await lowDiagram(page, 56);
  for (const t of [77, e]) {
    await clickTerritory(page, t, false);
    assert.deepStrictEqual(await page.evaluate(inView, ['Chart', '.atlas-bar-row[data-e="' + t + '"]']), { made: true, inView: true, current: true },
      'large atlas, a low diagram: the bar of ' + t);
  }
  await shot(page, 'large-low-diagram');
  // the last indicator's values (0.001 .. 0.998) are finer than its scale's
  // precision: every territory lies in a class whose text names it
  const fine = values.length - 1;
  v = await pick(page, 'TVM_I' + fine + 'WC');
  oneChoice(v, 'large atlas, fine values');
  const classOf = await page.evaluate(() => {
    const rows = Array.from(document.querySelectorAll('.atlas-frame[data-frame="Map"] .atlas-legend-row'));
    const text = {};
    rows.forEach((r) => { text[r.firstChild.dataset.color] = r.textContent; });
    const out = {};
    document.querySelectorAll('.atlas-frame[data-frame="Map"] path.atlas-terr').forEach((p) => { out[p.dataset.e] = text[p.getAttribute('fill')]; });
    return out;
  });
  const wrong = [];
  values[fine].forEach((x, e) => {
    if (x === null) return;
    const t = classOf[e] || '', m = /^< ([\d.]+)$|^([\d.]+) - ([\d.]+)$|^> ([\d.]+)$/.exec(t);
    const ok = m && (m[1] !== undefined ? x <= Number(m[1]) : m[4] !== undefined ? x >= Number(m[4]) : Number(m[2]) <= x && x <= Number(m[3]));
    if (!ok) wrong.push(x + ' in "' + t + '"');
  });
  assert.deepStrictEqual(wrong.slice(0, 5), [], 'large atlas: values outside the class their legend text names (' + wrong.length + '); legend ' + JSON.stringify(v.legend));
  await shot(page, 'large-fine-legend');
  // every view of it
  assert.ok((await clickEverything(page, 'large atlas')) > 1);
}

(async () => {
  fs.mkdirSync(artifacts, { recursive: true });
  const run = async (viewport, opts, fn) => {
    const t = Date.now();
    const B = await launchBrowser(which, viewport, opts);
    const errors = [];
    B.page.on('pageerror', (e) => errors.push(String(e)));
    try { await fn(B.page); } finally { await B.close(); }
    assert.deepStrictEqual(errors, [], 'page errors');
    console.log(which + ' ' + fn.name + ' ' + viewport.width + 'x' + viewport.height + ': ' + (Date.now() - t) + ' ms');
  };
  const t0 = Date.now();
  await run({ width: 1366, height: 768 }, {}, sampleDesktop);
  await run({ width: 390, height: 844 }, { touch: true }, async function phones(p) { await phone(p, 390, 844); await phone(p, 844, 390); });
  await run({ width: 1366, height: 768 }, {}, large);
  console.log(which + ': reader checks passed in ' + ((Date.now() - t0) / 1000).toFixed(1) + ' s');
})().catch((e) => { console.error(e); process.exit(1); });
