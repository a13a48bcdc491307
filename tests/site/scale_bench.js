// Benchmark, not a test: a generated atlas of 5,000 territories and 100
// indicators (generated_atlas.js, built by the stand-in builder) against a
// plain page drawing the same paths with the same fills, in Debian's
// chromium (and firefox-esr with "firefox"). Prints the times and the ratios
// atlas / plain page of the first map, of an indicator switch and (chromium)
// of the JS heap; the targets are at most 2x, 1.5x and 3x.
//   node scale_bench.js [chromium|firefox|both] [territories] [indicators] [runs]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { buildSite } = require('./standin_builder');
const { generatedAtlas, plainPage } = require('./generated_atlas');
const { launchBrowser } = require('./browsers');

const which = process.argv[2] || 'chromium';
const N = Number(process.argv[3] || 5000), M = Number(process.argv[4] || 100), RUNS = Number(process.argv[5] || 3);

// In every page: the time (ms from navigation) when `count` paths first
// stand in the page and a frame with them has been drawn.
const PROBE = `(() => {
  window.__firstMap = 0;
  const want = () => window.__paths || 0;
  function tick() {
    const n = document.querySelectorAll('svg path').length;
    if (want() && n >= want()) requestAnimationFrame(() => { window.__firstMap = performance.now(); });
    else requestAnimationFrame(tick);
  }
  requestAnimationFrame(tick);
})();`;
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

async function launch(b) {
  const B = await launchBrowser(b, { width: 1280, height: 800 });
  return {
    async page(paths) {
      const page = await B.newPage();
      const init = 'window.__paths = ' + paths + ';' + PROBE;
      await (page.addInitScript ? page.addInitScript(init) : page.evaluateOnNewDocument(init));
      return page;
    },
    async heap(page) {
      if (!B.cdp) return null;
      const s = await B.cdp(page);
      await s.send('HeapProfiler.collectGarbage');
      const h = await s.send('Runtime.getHeapUsage');
      await s.detach();
      return h.usedSize;
    },
    close: B.close,
  };
}

async function waitFor(page, fn, ms = 120000) {
  const t0 = Date.now();
  for (;;) {
    const v = await page.evaluate(fn);
    if (v) return v;
    if (Date.now() - t0 > ms) throw new Error('timed out: ' + fn);
    await new Promise((r) => setTimeout(r, 50));
  }
}
const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];

// One run over the atlas: first map, the switch to the second indicator, heap.
async function atlasRun(B, index) {
  const page = await B.page(N);
  await page.goto(pathToFileURL(index).href, { waitUntil: 'domcontentloaded', timeout: 0 });
  const first = await waitFor(page, () => window.__firstMap);
  const state = await page.evaluate(() => document.documentElement.dataset.atlas);
  const fills = await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-cart path.atlas-terr'), (p) => p.getAttribute('fill')));
  const sw = await page.evaluate(async (fr) => {
    const frames = eval(fr), li = document.querySelector('li.atlas-indicator[data-name="TVM_1"]'), t0 = performance.now();
    li.click();
    await frames();
    return { ms: performance.now() - t0, name: document.querySelector('.atlas-cart').dataset.name };
  }, '(' + frames.toString() + ')');
  if (sw.name !== 'TVM_1') throw new Error('the switch did not show TVM_1');
  const fills2 = await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-cart path.atlas-terr'), (p) => p.getAttribute('fill')));
  const heap = await B.heap(page);
  const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
  await page.close();
  return { first, sw: sw.ms, heap, nodes, state, fills, fills2 };
}

async function plainRun(B, file, fills2) {
  const page = await B.page(N);
  await page.goto(pathToFileURL(file).href, { waitUntil: 'domcontentloaded', timeout: 0 });
  const first = await waitFor(page, () => window.__firstMap);
  const sw = await page.evaluate(async ([fr, f]) => {
    const frames = eval(fr), t0 = performance.now();
    window.recolour(f);
    await frames();
    return performance.now() - t0;
  }, ['(' + frames.toString() + ')', fills2]);
  const heap = await B.heap(page);
  const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
  await page.close();
  return { first, sw, heap, nodes };
}

async function bench(b, site, work) {
  const B = await launch(b);
  try {
    const A = [], P = [];
    for (let i = 0; i < RUNS; i++) A.push(await atlasRun(B, site.index));
    if (A[0].state !== 'ready') throw new Error('atlas state ' + A[0].state);
    const plain = path.join(work, 'plain.htm');
    fs.writeFileSync(plain, plainPage(gen.map, A[0].fills));
    for (let i = 0; i < RUNS; i++) P.push(await plainRun(B, plain, A[0].fills2));
    const row = (k) => [median(A.map((r) => r[k])), median(P.map((r) => r[k]))];
    const [af, pf] = row('first'), [as, ps] = row('sw'), [ah, ph] = row('heap');
    const f1 = (x) => x.toFixed(1);
    console.log(b + ': ' + N + ' territories x ' + M + ' indicators, median of ' + RUNS + ' runs; DOM elements atlas ' +
      A[0].nodes + ', plain ' + P[0].nodes);
    console.log('  first map        atlas ' + f1(af) + ' ms   plain ' + f1(pf) + ' ms   ratio ' + (af / pf).toFixed(2) + '  (target <= 2)');
    console.log('  indicator switch atlas ' + f1(as) + ' ms   plain ' + f1(ps) + ' ms   ratio ' + (as / ps).toFixed(2) + '  (target <= 1.5)');
    if (ah) console.log('  JS heap          atlas ' + (ah / 1e6).toFixed(1) + ' MB   plain ' + (ph / 1e6).toFixed(1) + ' MB   ratio ' +
      (ah / ph).toFixed(2) + '  (target <= 3)');
  } finally {
    await B.close();
  }
}

let gen;
(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'p3-bench-'));
  try {
    const t0 = Date.now();
    gen = generatedAtlas({ territories: N, indicators: M, seed: 7 });
    const site = buildSite({ out: work, archives: gen.archives, start: gen.start, layout: true, pack: 0, encoding: 1, title: 'Scale' });
    console.log('site built in ' + (Date.now() - t0) + ' ms');
    for (const b of which === 'both' ? ['chromium', 'firefox'] : [which]) await bench(b, site, work);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
