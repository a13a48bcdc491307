// Benchmark, not a test: generated atlases of 1,250, 5,000 and 20,000
// territories (or the sizes given) and 100 indicators (large_atlas.js) as p3r
// publishes them (publish_sites.sh, packed), each against a plain page drawing
// the same paths with the same fills, in Debian's chromium and firefox-esr.
// Rounds alternate atlas and plain page; prints per size and browser the
// first map, the indicator switch and (chromium) the JS heap, the ratios
// atlas / plain page as min / median / max over the rounds with the means,
// and the machine's load; the targets are at most 2x, 1.5x and 3x. The
// first map is timed from the navigation on as the CPU time (user + system)
// the page's process spent, in chromium also as its main thread's CPU time
// (a trace of its tasks), and on the page's clock (wall time); a busy
// machine stretches the CPU times far less than the wall time. Ends with
// one line per size and browser: the first map's ratios of each. In
// chromium one more traced round of each page then splits the main thread's
// CPU up to the first map by kind of work (each page's script, the script
// load events that draw the views, style, layout, paint, HTML parsing, the
// rest: loading, tasks of the browser) and prints both splits side by side.
// With P3_BENCH_SMOKE=1 (scripts/bench_smoke) it runs the smallest size
// once with 8 indicators: a benchmark that breaks fails within a minute.
//   node scale_bench.js <p3r> [chromium|firefox|both] [sizes, e.g. 1250,5000,20000] [indicators] [rounds]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { execFileSync } = require('child_process');
const { plainPage } = require('./generated_atlas');
const { launchBrowser } = require('./browsers');

const p3r = process.argv[2];
const which = process.argv[3] || 'both';
const SMOKE = !!process.env.P3_BENCH_SMOKE && process.env.P3_BENCH_SMOKE !== '0';
const SIZES = String(process.argv[4] || '1250,5000,20000').split(',').map(Number).filter((n) => n > 0).sort((a, b) => a - b)
  .slice(0, SMOKE ? 1 : undefined);
const M = SMOKE ? 8 : Number(process.argv[5] || 100), RUNS = SMOKE ? 1 : Number(process.argv[6] || 11);
let N = 0;

// In every page: the time (ms from navigation) when `count` paths first
// stand in the page and a frame with them has been drawn.
const PROBE = `(() => {
  window.__firstMap = 0;
  const want = () => window.__paths || 0;
  function tick() {
    const n = document.querySelectorAll('svg path').length;
    if (want() && n >= want()) requestAnimationFrame(() => { window.__firstMap = performance.now(); performance.mark('p3-first-map'); });
    else requestAnimationFrame(tick);
  }
  requestAnimationFrame(tick);
})();`;
// CPU time (ms, user + system) of each process this one started, directly
// or not (the browser and its helpers): { pid: ms }.
const TICK_MS = 1000 / (Number(process.env.P3_CLOCK_TICKS) || 100);
function browserCpu() {
  const parent = {}, cpu = {};
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    let st;
    try { st = fs.readFileSync('/proc/' + d + '/stat', 'utf8'); } catch (e) { continue; }
    // the fields after the command's name (which may hold spaces and brackets)
    const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
    parent[d] = f[1];
    cpu[d] = (Number(f[11]) + Number(f[12])) * TICK_MS;
  }
  const mine = {}, own = String(process.pid);
  for (const d of Object.keys(parent)) {
    for (let p = parent[d], hops = 0; p && p !== '0' && hops < 64; p = parent[p], hops++) {
      if (p === own) { mine[d] = cpu[d]; break; }
    }
  }
  return mine;
}
// CPU the page's process spent since the snapshot was taken: the browser
// process that spent the most (a process started meanwhile counts whole).
// The browser's own process, its GPU and network helpers work for the
// driver as much as for the page; the page's content process does the page.
function cpuSince(before) {
  const now = browserCpu();
  let ms = 0;
  for (const d of Object.keys(now)) ms = Math.max(ms, now[d] - (before[d] || 0));
  return ms;
}
// Chromium: the CPU time of the page's main thread from the navigation to
// the first map, from a trace of its tasks (start before the navigation,
// end once the page has the first map).
async function traceStart(B, page, categories = ['toplevel', 'blink.user_timing', '__metadata']) {
  if (!B.cdp) return null;
  const s = await B.cdp(page), events = [];
  s.on('Tracing.dataCollected', (m) => { for (const e of m.value) events.push(e); });
  await s.send('Tracing.start', { transferMode: 'ReportEvents',
    traceConfig: { includedCategories: categories, excludedCategories: ['*'] } });
  return { s, events };
}
// Ends the trace; answers its events.
async function traceStop(T) {
  const done = new Promise((r) => T.s.once('Tracing.tracingComplete', r));
  await T.s.send('Tracing.end');
  await done;
  await T.s.detach();
  return T.events;
}
async function traceEnd(T) {
  if (!T) return null;
  const E = await traceStop(T), main = new Set();
  for (const e of E) if (e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain') main.add(e.pid + ':' + e.tid);
  const nav = E.filter((e) => e.name === 'navigationStart' && /^file:/.test(((e.args || {}).data || {}).documentLoaderURL || ''));
  const mark = E.find((e) => e.name === 'p3-first-map');
  if (!nav.length || !mark) throw new Error('trace without the navigation or the first map');
  const at = nav[0], k0 = at.pid + ':' + at.tid, from = at.ts, to = mark.ts;
  if (!main.has(k0)) throw new Error('the navigation is not on a page\'s main thread');
  let ms = 0, end = 0;
  // top-level tasks of that thread, each once (a task inside another is not)
  for (const e of E.filter((x) => x.ph === 'X' && x.pid + ':' + x.tid === k0 && x.tdur !== undefined).sort((a, b) => a.ts - b.ts)) {
    if (e.ts + e.dur < from || e.ts > to || e.ts < end) continue;
    end = e.ts + e.dur;
    ms += e.tdur / 1000;
  }
  return ms;
}
// Chromium: the main thread's CPU from the navigation to the first map by
// kind of work, from a trace with the timeline's events: { kind: ms }. A
// task's time goes to the outermost of its events that has a kind, the rest
// of it to "other".
const KINDS = [
  [/^EvaluateScript$/, (e) => 'script ' + path.basename(((e.args || {}).data || {}).url || '')],
  [/^EventDispatch$/, (e) => 'event ' + ((((e.args || {}).data || {}).type) || '')],
  [/^(FunctionCall|FireAnimationFrame|TimerFire)$/, () => 'callbacks'],
  [/^UpdateLayoutTree$/, () => 'style'],
  [/^Layout$/, () => 'layout'],
  [/^(PrePaint|Paint|Layerize|UpdateLayer|UpdateLayerTree|PaintImage)$/, () => 'paint'],
  [/^ParseHTML$/, () => 'HTML parse'],
  [/^(MinorGC|MajorGC)$/, () => 'GC'],
];
async function kindsEnd(T) {
  const E = await traceStop(T);
  const nav = E.find((e) => e.name === 'navigationStart' && /^file:/.test(((e.args || {}).data || {}).documentLoaderURL || ''));
  const mark = E.find((e) => e.name === 'p3-first-map');
  if (!nav || !mark) throw new Error('trace without the navigation or the first map');
  const k0 = nav.pid + ':' + nav.tid, X = E.filter((x) => x.ph === 'X' && x.pid + ':' + x.tid === k0 && x.tdur !== undefined &&
    x.ts + x.dur >= nav.ts && x.ts <= mark.ts).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const out = {}, add = (k, ms) => { out[k] = (out[k] || 0) + ms; };
  // top-level tasks, then within each the outermost events of a kind
  for (let i = 0, end = 0; i < X.length; i++) {
    const t = X[i];
    if (t.ts < end) continue;
    end = t.ts + t.dur;
    let rest = t.tdur / 1000, inner = t.ts;
    for (let j = i; j < X.length && X[j].ts < end; j++) {
      const e = X[j], kind = e.ts >= inner && KINDS.find((k) => k[0].test(e.name));
      if (!kind) continue;
      inner = e.ts + e.dur;
      add(kind[1](e), e.tdur / 1000);
      rest -= e.tdur / 1000;
    }
    add('other', Math.max(0, rest));
  }
  return out;
}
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
    cdp: B.cdp,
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
  const page = await B.page(N), T = await traceStart(B, page), cpu0 = browserCpu();
  await page.goto(pathToFileURL(index).href, { waitUntil: 'domcontentloaded', timeout: 0 });
  const first = await waitFor(page, () => window.__firstMap), cpu = cpuSince(cpu0), mainCpu = await traceEnd(T);
  const state = await page.evaluate(() => document.documentElement.dataset.atlas);
  const fills = await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-cart path.atlas-terr'), (p) => p.getAttribute('fill')));
  const sw = await page.evaluate(async (fr) => {
    const frames = eval(fr), li = document.querySelectorAll('li.atlas-indicator')[1], t0 = performance.now();
    li.click();
    await frames();
    return { ms: performance.now() - t0, name: document.querySelector('.atlas-cart').dataset.name, want: li.dataset.name };
  }, '(' + frames.toString() + ')');
  if (sw.name !== sw.want) throw new Error('the switch did not show ' + sw.want);
  const fills2 = await page.evaluate(() => Array.from(document.querySelectorAll('.atlas-cart path.atlas-terr'), (p) => p.getAttribute('fill')));
  const heap = await B.heap(page);
  const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
  await page.close();
  return { first, cpu, mainCpu, sw: sw.ms, heap, nodes, state, fills, fills2 };
}

async function plainRun(B, file, fills2) {
  const page = await B.page(N), T = await traceStart(B, page), cpu0 = browserCpu();
  await page.goto(pathToFileURL(file).href, { waitUntil: 'domcontentloaded', timeout: 0 });
  const first = await waitFor(page, () => window.__firstMap), cpu = cpuSince(cpu0), mainCpu = await traceEnd(T);
  const sw = await page.evaluate(async ([fr, f]) => {
    const frames = eval(fr), t0 = performance.now();
    window.recolour(f);
    await frames();
    return performance.now() - t0;
  }, ['(' + frames.toString() + ')', fills2]);
  const heap = await B.heap(page);
  const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
  await page.close();
  return { first, cpu, mainCpu, sw, heap, nodes };
}

// One more round of a page with the timeline traced: its split by kind.
async function kindsRun(B, file) {
  const page = await B.page(N), T = await traceStart(B, page, ['toplevel', 'devtools.timeline', 'blink.user_timing', '__metadata']);
  await page.goto(pathToFileURL(file).href, { waitUntil: 'domcontentloaded', timeout: 0 });
  await waitFor(page, () => window.__firstMap);
  const out = await kindsEnd(T);
  await page.close();
  return out;
}
// "kind atlas / plain" for every kind of at least 1 ms, the largest first.
function kindsLine(A, P) {
  const keys = Object.keys(Object.assign({}, A, P)).filter((k) => (A[k] || 0) >= 1 || (P[k] || 0) >= 1);
  keys.sort((a, b) => ((A[b] || 0) - (A[a] || 0)) || a.localeCompare(b));
  return keys.map((k) => k + ' ' + (A[k] || 0).toFixed(0) + '/' + (P[k] || 0).toFixed(0)).join(', ');
}
const stats = (a) => { const s = a.slice().sort((x, y) => x - y); return [s[0], s[s.length >> 1], s[s.length - 1]]; };
const mean = (a) => a.reduce((x, y) => x + y, 0) / a.length;
const f2 = (x) => x.toFixed(2);
const load = () => os.loadavg()[0].toFixed(1);
const summary = [];

async function bench(b, index, work) {
  const B = await launch(b);
  try {
    const A = [], P = [];
    // one round of each first, for the fills of the plain page
    A.push(await atlasRun(B, index));
    if (A[0].state !== 'ready') throw new Error('atlas state ' + A[0].state);
    const plain = path.join(work, 'plain.htm');
    fs.writeFileSync(plain, plainPage(map, A[0].fills));
    A.length = 0;
    const load0 = load();
    for (let i = 0; i < RUNS; i++) {
      A.push(await atlasRun(B, index));
      P.push(await plainRun(B, plain, A[0].fills2));
    }
    const ratios = (k) => A.map((r, i) => r[k] / P[i][k]);
    const ms = (k, R) => stats(R.map((r) => r[k])).map((x) => (k === 'heap' ? (x / 1e6).toFixed(1) : x.toFixed(0))).join('/');
    const loads = load0 + '-' + load();
    console.log(b + ': ' + N + ' territories x ' + M + ' indicators, ' + RUNS + ' alternated rounds, load ' + loads +
      '; DOM elements atlas ' + A[0].nodes + ', plain ' + P[0].nodes);
    const line = (what, k, target) => console.log('  ' + what + ' atlas ' + ms(k, A) + (k === 'heap' ? ' MB' : ' ms') + ', plain ' + ms(k, P) +
      (k === 'heap' ? ' MB' : ' ms') + ' (min/median/max); ratio min/median/max ' + stats(ratios(k)).map(f2).join(' / ') + '  (target <= ' + target + ')');
    if (A[0].mainCpu !== null) line('first map (main)', 'mainCpu', 2);
    line('first map (CPU) ', 'cpu', 2);
    line('first map (wall)', 'first', 2);
    const ends = (k) => stats(ratios(k)).map(f2).join(' / ') + '   ' + mean(A.map((x) => x[k])).toFixed(0) + ' / ' +
      mean(P.map((x) => x[k])).toFixed(0) + ' ms';
    summary.push(String(N).padStart(7) + '  ' + b.padEnd(9) + (A[0].mainCpu !== null ? ends('mainCpu') : '-'.padEnd(36)) + '   ' + ends('cpu') +
      '   ' + ends('first') + '   ' + loads);
    line('indicator switch', 'sw', 1.5);
    if (A[0].heap) line('JS heap         ', 'heap', 3);
    if (B.cdp) {
      const KA = await kindsRun(B, index), KP = await kindsRun(B, plain), sum = (o) => Object.values(o).reduce((x, y) => x + y, 0);
      console.log('  first map main thread by kind, ms atlas/plain (one traced round, ' + sum(KA).toFixed(0) + '/' + sum(KP).toFixed(0) + ' ms): ' +
        kindsLine(KA, KP));
    }
  } finally {
    await B.close();
  }
}

let map;
(async () => {
  for (const n of SIZES) {
    N = n;
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'p3-bench-'));
    try {
      const t0 = Date.now();
      execFileSync(path.join(__dirname, 'publish_sites.sh'), [p3r, process.execPath, work, String(N), String(M)], { stdio: 'inherit' });
      const layer = fs.readFileSync(path.join(work, 'large-src', 'maps', 'large.txt'), 'utf8');
      map = { box: JSON.parse(/box:(\[[^\]]*\])/.exec(layer)[1]), paths: JSON.parse('[' + layer.slice(layer.indexOf('paths:[') + 7, layer.lastIndexOf(']')) + ']') };
      console.log('published by p3r in ' + (Date.now() - t0) + ' ms');
      const index = path.join(work, 'large', 'atlas', 'index.htm');
      for (const b of which === 'both' ? ['chromium', 'firefox'] : [which]) await bench(b, index, work);
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
  }
  console.log('first map, atlas / plain page (' + M + ' indicators, ' + RUNS + ' rounds): ratio min / median / max and means atlas / plain of\n' +
    '  size   browser  main-thread CPU (chromium)            page process CPU                      wall                                 load');
  console.log(summary.join('\n'));
})().catch((e) => { console.error(e); process.exit(1); });
