// The library pages as the builder prepares them, and the page templates:
// the rules that keep them working after the line filter, the macro step and
// packing.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { siteDir, libDir, libPages, filteredLib, filterLibLines } = require('./sitelib');

const MACROS = ['CharsetInfo', 'PageName', 'PageSource', 'ImgPath', 'HTMPath', 'LinkUnpack', 'BasePath', 'AppWinName', 'ShowProgress',
  'StartLibSize', 'StartArchsList', 'ArchsDescriptions', 'ArchName', 'ArchBody', 'PackedBody', 'CharNumString', 'ValidCharString'];

test('the line filter drops what the builder drops', () => {
  const src = ['  // a comment', 'x = 1; // kept', '//', '', '/* a', 'b', '*/ c', '*/', 'N_AMP2(1);', '//##Begin', 'q', '//##End', '  y = 2;  '];
  assert.deepStrictEqual(filterLibLines(src), ['x = 1; // kept', 'y = 2;']);
});

test('library pages: filtered text parses and holds no macro marks', () => {
  const pages = libPages();
  assert.deepStrictEqual(pages.slice(0, 3), ['K_ALib1.htm', 'K_ALib2.htm', 'K_ALib3.htm']);
  let total = 0;
  for (const p of pages) {
    const raw = fs.readFileSync(path.join(libDir, p), 'latin1');
    const text = filteredLib(p);
    total += Buffer.byteLength(text, 'latin1');
    assert.doesNotThrow(() => new vm.Script(text, { filename: p }), p);
    assert.ok(!text.includes('(#') && !text.includes('{#'), p + ' holds "(#" or "{#"');
    assert.ok(!text.startsWith('<'), p + ' must be a script');
    raw.split(/\r?\n/).forEach((l, i) => {
      const t = l.trim();
      assert.ok(!t.startsWith('/*'), p + ':' + (i + 1) + ' begins with "/*"');
      if (t.startsWith('//')) assert.ok(t === '//' || t.startsWith('// '), p + ':' + (i + 1) + ' comment line the filter keeps');
      assert.ok(/^[\x20-\x7e]*$/.test(l), p + ':' + (i + 1) + ' holds a character outside printable ASCII');
    });
  }
  assert.ok(total < 100000, 'library pages ' + total + ' bytes');
});

test('templates: charset early, macros known and never alone on a line', () => {
  const index = fs.readFileSync(path.join(siteDir, 'pat', 'index.htm'), 'latin1');
  const meta = index.indexOf('(#CharsetInfo#)');
  assert.ok(meta > 0 && meta < 1024 && /<meta[^>]*\(#CharsetInfo#\)/.test(index.slice(0, 1024)));
  for (const f of ['index.htm', 'ArchPat.htm', 'SArchPat.htm', 'PackedArchPat.htm', 'u.js']) {
    const t = fs.readFileSync(path.join(siteDir, 'pat', f), 'latin1');
    for (const m of t.matchAll(/\(#([^#()]*)#\)/g)) assert.ok(MACROS.includes(m[1]), f + ': unknown macro ' + m[1]);
    const rest = t.replace(/\(#[A-Za-z]+#\)/g, '');
    assert.ok(!rest.includes('(#') && !rest.includes('{#'), f + ': a macro mark that is no macro');
    t.split(/\r?\n/).forEach((l, i) => {
      assert.ok(!/^\s*\(#[A-Za-z]+#\)\s*$/.test(l), f + ':' + (i + 1) + ' macro alone on its line');
      assert.ok(!l.trim().startsWith('/*'), f + ':' + (i + 1) + ' begins with "/*"');
    });
    if (f !== 'index.htm') assert.ok(!t.startsWith('<'), f + ' must be a script');
  }
});
