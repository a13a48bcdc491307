// The shared case table against the library's number texts, class breaks,
// colour paths and scales (the program checks the same rows in
// tests/base/site_cases_test.cpp).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { fixturesDir, libContext } = require('./sitelib');

const L = libContext();
const rows = fs.readFileSync(path.join(fixturesDir, 'scale_cases.txt'), 'utf8').split('\n')
  .filter((l) => l && !l.startsWith('#')).map((l) => l.split('\t'));
const nums = (s) => (s.trim() === '' ? [] : s.trim().split(/ +/).map(Number));
const cols = (s) => s.trim().split(/ +/);
const html = (a) => Array.from(a, (c) => L.K_ColorToHTML(c));
const label = (r) => r.slice(0, 4).join(' ').slice(0, 80);

function byKind(kind) { return rows.filter((r) => r[0] === kind); }

test('the table holds every kind', () => {
  for (const k of ['fmt', 'g', 'cut', 'interval', 'split', 'quant', 'natural', 'cpath', 'cscale', 'scale'])
    assert.ok(byKind(k).length > 0, k);
});

test('"%.Nf" and "%g" texts', () => {
  for (const r of byKind('fmt')) assert.strictEqual(L.K_FormatFixed(Number(r[2]), Number(r[3])), r[4], label(r));
  for (const r of byKind('g')) assert.strictEqual(L.K_FormatGeneral(Number(r[2])), r[3], label(r));
});

test('macros of a pattern filled, the same pattern again with other values', () => {
  const M = (n) => '(' + '#' + n + '#' + ')';
  const cases = [
    [M('Name') + ' - ' + M('Value') + M('Units'), { Name: 'Ost', Value: '1.50', Units: ' t' }, 'Ost - 1.50 t'],
    [M('Name') + ' - ' + M('Value') + M('Units'), { Name: 'West', Value: 2, Units: '' }, 'West - 2'],
    ['no marks', { Name: 'x' }, 'no marks'],
    ['constructor', {}, 'constructor'],
    ['__proto__', { Name: 'x' }, '__proto__'],
    ['', { Name: 'x' }, ''],
    [M('A') + M('A') + '|' + M('B'), { A: 'a' }, 'aa|'],
    ['(' + M('A') + ')#' + M(''), { A: 'z', '': 'e' }, '(z)#e'],
    [M('__proto__') + ' ' + M('toString') + ' ' + M('constructor'), { toString: 'own' }, ' own '],
    [M('a#b') + ' ' + M('a(b') + ' (#Name', { 'a#b': 1, 'a(b': 2, Name: 3 }, M('a#b') + ' ' + M('a(b') + ' (#Name'],
    [' ' + M('Value') + ' ' + M('Units') + ' each', { Value: '(' + '#Units#' + ')', Units: 'kg' }, ' ' + M('Units') + ' kg each'],
  ];
  for (let round = 0; round < 2; round++)
    for (const [p, m, want] of cases) assert.strictEqual(L.K_MacroReplace(p, m), want, JSON.stringify(p));
});

test('cutting to decimals and the class of a value', () => {
  for (const r of byKind('cut')) assert.ok(Object.is(L.K_CutToDigits(Number(r[2]), Number(r[3])), Number(r[4])), label(r));
  for (const r of byKind('interval')) assert.strictEqual(L.K_DVIndOfInterval(nums(r[2]), Number(r[3])), Number(r[4]), label(r));
});

test('equal intervals, quantiles and natural breaks', () => {
  for (const r of byKind('split'))
    assert.deepStrictEqual(Array.from(L.K_SplitRangeByCount(+r[2], +r[3], +r[4], +r[5])), nums(r[6]), label(r));
  for (const r of byKind('quant')) {
    const values = nums(r[4]);
    const before = values.slice();
    assert.deepStrictEqual(Array.from(L.K_BuildQuantileBreaks(values, +r[2], +r[3])), nums(r[5]), label(r));
    assert.deepStrictEqual(values, before, 'the caller\'s values stay as they were');
  }
  for (const r of byKind('natural')) assert.deepStrictEqual(Array.from(L.K_BuildNaturalBreaks(nums(r[4]), +r[2], +r[3])), nums(r[5]), label(r));
});

test('colour paths', () => {
  for (const r of byKind('cpath')) {
    const P = L.K_BuildColorPath(cols(r[3]).map(L.K_HTMLToColor), r[2] === '1');
    assert.deepStrictEqual(html(nums(r[4]).map((p) => L.K_ColorPathGetColor(P, p))), cols(r[5]), label(r));
  }
  for (const r of byKind('cscale'))
    assert.deepStrictEqual(html(L.K_BuildColorScale(cols(r[3]).map(L.K_HTMLToColor), +r[4], r[2] === '1')), cols(r[5]), label(r));
});

test('scales: bounds, legend texts and class colours', () => {
  for (const r of byKind('scale')) {
    const a = JSON.parse(r[2]);
    const want = JSON.parse(r[4]);
    const s = L.K_BuildVectorScale(a, nums(r[3]), { lower: a.lower, upper: a.upper }, a.path.map(L.K_HTMLToColor));
    assert.deepStrictEqual({ values: Array.from(s.values), texts: Array.from(s.texts), colors: html(s.colors) }, want, r[1]);
  }
});

test('a wide table is made a few rows at a time, yet its first rows fill the window', () => {
  // [cells a row, window height (0: none known), rows a chunk]
  const cases = [[2, 800, 100], [9, 800, 100], [20, 800, 100], [21, 800, 96], [101, 800, 50], [101, 768, 48], [101, 1600, 100], [101, 2400, 100],
    [1001, 400, 25], [1001, 0, 50], [0, 800, 100]];
  const saved = L.innerHeight;
  try {
    for (const [cols, height, want] of cases) {
      L.innerHeight = height;
      const rows = L.K_TableChunk(cols);
      assert.strictEqual(rows, want, cols + ' cells, window ' + height);
      // never more rows than before, never fewer than fill the window at 16 px a row
      assert.ok(rows <= L.K_Chunk && (rows === L.K_Chunk || rows * 16 >= (height || 800)), cols + ' cells, window ' + height);
    }
  } finally {
    L.innerHeight = saved;
  }
});

test('an element\'s position in a subspace', () => {
  // [subspace indexes, element, position]: the first place of a repeated
  // element; -1 for an element not there, negative, fractional, beyond the
  // last, not a number; far-apart and non-integer indexes looked up as well
  const cases = [
    [[4, 2, 9, 2], 2, 1], [[4, 2, 9, 2], 9, 2], [[4, 2, 9, 2], 4, 0], [[4, 2, 9, 2], 3, -1], [[4, 2, 9, 2], 10, -1],
    [[4, 2, 9, 2], 2.5, -1], [[4, 2, 9, 2], -1, -1], [[4, 2, 9, 2], '2', -1], [[4, 2, 9, 2], NaN, -1], [[4, 2, 9, 2], Infinity, -1],
    [[-1, 3, -1, 0], 0, 3], [[-1, 3, -1, 0], -1, -1], [[-1, 3, -1, 0], 3, 1], [[], 0, -1],
    [[7, 1e9, 3], 1e9, 1], [[7, 1e9, 3], 3, 2], [[7, 1e9, 3], 8, -1],
    [[0.5, 2], 0.5, 0], [[0.5, 2], 2, 1], [[0.5, 2], 0, -1],
  ];
  for (const [inds, e, want] of cases) {
    L.K_Objs.S = { Class: 'TSS', inds, space: 'C' };
    // twice: the table is made on the first look-up and read on the second
    for (let k = 0; k < 2; k++) assert.strictEqual(L.K_PosIn('S', e), want, JSON.stringify([inds, e]));
  }
  // indexes replaced: the table is made anew
  L.K_Objs.S = { Class: 'TSS', inds: [5, 6], space: 'C' };
  assert.strictEqual(L.K_PosIn('S', 6), 1);
  L.K_Objs.S.inds = [6, 5];
  assert.strictEqual(L.K_PosIn('S', 6), 0);
  // a whole code space ("X.$") holds every element below its count
  L.K_Objs.C = { Class: 'TCS', count: 3 };
  assert.deepStrictEqual([0, 2, 3, -1].map((e) => L.K_PosIn('C.$', e)), [0, 2, -1, -1]);
  delete L.K_Objs.S; delete L.K_Objs.C;
});
