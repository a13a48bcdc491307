// The unpacker of data/site/pat/u.js: packed texts come back with the
// packing escape undone (doubled backslashes, CR LF as backslash + "r", a
// lone LF as backslash + "n"), so a literal backslash + "r" in a page stays
// what it was; an archive page's number lists (read by JSON.parse, not
// compiled) come out as the page's own literals would.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { pack, alphabets } = require('./standin_builder');

const A = alphabets(false);
const jsq = (s) => s.replace(/\\/g, '\\\\').replace(/'/g, "\\'");
const src = fs.readFileSync(path.join(__dirname, '../../data/site/pat/u.js'), 'utf8')
  .replace('(#CharNumString#)', jsq(A.digits)).replace('(#ValidCharString#)', jsq(A.valid))
  .replace(/^UnpackArch\(.*$/m, '');
const ctx = vm.createContext({});
vm.runInContext(src, ctx);
// as in a browser: the text made by TextDecoder
const ctxDecoder = vm.createContext({ TextDecoder });
vm.runInContext(src, ctxDecoder);
// The builder's packing escape.
const escape = (t) => t.replace(/\\/g, '\\\\').replace(/\r\n|\r/g, '\\r').replace(/\n/g, '\\n');

test('packed pages restore with the escape undone', () => {
  const pages = [
    "var a = 'line\\r\\nbreak';\r\nvar b = 'literal \\\\r here';",
    'one\ntwo\r\nthree\\\\four\\n',
    "AddToCA(0,\r\n'it\\'s',\r\n'back\\\\slash'\r\n);",
    'x'.repeat(300) + '\\r' + 'x'.repeat(300),
    '\r\n\r\n\\\\\\r\n\n\\',
    ('ab\r\n' + 'cd\\r\n').repeat(100) + '\\',
  ];
  for (const page of pages) {
    const packed = pack(escape(page), A);
    assert.notStrictEqual(packed, null);
    for (const c of [ctx, ctxDecoder]) assert.strictEqual(c.K_UnpackPage(packed), page);
  }
});

test('a packed page runs as if it stood in the page', () => {
  const page = "var restored = 'a\\\\r' + '\\r\\n';\r\nvar second = 2;";
  vm.runInContext("UnpackArch('AD0','" + pack(escape(page), A) + "');", ctx);
  assert.strictEqual(ctx.restored, 'a\\r\r\n');
  assert.strictEqual(ctx.second, 2);
});

// Each case: an archive page (as the writers lay out a data vector: the
// values on the line after ".Set([") run packed and as it stands; the
// values Set receives must be the same, and so must every text.
test('number lists of an archive page give what the page itself gives', () => {
  const long = Array.from({ length: 40 }, (_, i) => (i % 7 ? (i * 1.25 - 9).toString() : '2e+15')).join(',');
  const cases = [
    ['a long list', 'TUC("V1").Set([\r\n' + long + '],2,2,3);'],
    ['LF line break', 'TUC("V1").Set([\n' + long + '],0);'],
    ['two lists and text between', 'TUC("V1").Set([\r\n' + long + '],1);\r\nvar t = 1;\r\nTUC("V2").Set([\r\n-0,' + long + '],2);'],
    ['a short list stays', 'TUC("V1").Set([\r\n1,2,3],1);'],
    ['a hole stays', 'TUC("V1").Set([\r\n' + long + ',,4],1);'],
    ['NaN and Infinity stay', 'TUC("V1").Set([\r\n' + long + ',NaN,Infinity,-Infinity],1);'],
    ['no line break after the head', 'TUC("V1").Set([' + long + '],1);'],
    // a string holds a line break only as an escape: its text is kept
    ['inside a string it is text', "var s = '.Set([\\r\\n" + long + "]';\r\nTUC(\"V1\").Set([\r\n" + long + '],1);'],
    ['a string of the head and numbers', "var s = '.Set([" + long + "]';\r\nTUC(\"V1\").Set([\r\n" + long + '],1);'],
  ];
  const run = (packed) => {
    const c = vm.createContext({});
    vm.runInContext(src, c);
    vm.runInContext('var got = []; function TUC(n) { return { Set: function () { got.push([n].concat(Array.prototype.slice.call(arguments))); } }; }', c);
    if (packed) vm.runInContext("UnpackArch('AD1','" + packed + "');", c);
    return c;
  };
  for (const [what, page] of cases) {
    const plain = run(null);
    vm.runInContext(page, plain);
    const packed = run(pack(escape(page), A));
    const want = JSON.stringify(vm.runInContext('[got, typeof s === "string" ? s : null]', plain));
    assert.strictEqual(JSON.stringify(vm.runInContext('[got, typeof s === "string" ? s : null]', packed)), want, what);
    assert.ok(Object.is(vm.runInContext('got[got.length - 1][1][0]', packed), vm.runInContext('got[got.length - 1][1][0]', plain)), what + ': -0 kept');
    assert.strictEqual(vm.runInContext('K_PageNumbers', packed), null, what + ': the lists are let go');
  }
});
