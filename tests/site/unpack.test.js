// The unpacker of data/site/pat/u.js: packed texts come back with the
// packing escape undone (doubled backslashes, CR LF as backslash + "r", a
// lone LF as backslash + "n"), so a literal backslash + "r" in a page stays
// what it was.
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
// The builder's packing escape.
const escape = (t) => t.replace(/\\/g, '\\\\').replace(/\r\n|\r/g, '\\r').replace(/\n/g, '\\n');

test('packed pages restore with the escape undone', () => {
  const pages = [
    "var a = 'line\\r\\nbreak';\r\nvar b = 'literal \\\\r here';",
    'one\ntwo\r\nthree\\\\four\\n',
    "AddToCA(0,\r\n'it\\'s',\r\n'back\\\\slash'\r\n);",
    'x'.repeat(300) + '\\r' + 'x'.repeat(300),
  ];
  for (const page of pages) {
    const packed = pack(escape(page), A);
    assert.notStrictEqual(packed, null);
    assert.strictEqual(ctx.K_UndoPackEscape(ctx.K_UnpackText(packed)), page);
  }
});

test('a packed page runs as if it stood in the page', () => {
  const page = "var restored = 'a\\\\r' + '\\r\\n';\r\nvar second = 2;";
  vm.runInContext("UnpackArch('AD0','" + pack(escape(page), A) + "');", ctx);
  assert.strictEqual(ctx.restored, 'a\\r\r\n');
  assert.strictEqual(ctx.second, 2);
});
