// Every packed page of the atlases p3r published (publish_sites.sh into
// P3_SITE_PUBLISHED: the sample and the large generated atlas, Pack=2)
// restored by the site's own u.js, as written into the site, and by the
// plain unpacker (plain_unpacker.js): the same text, the same number lists
// value for value (-0 kept), and the same error, at the same place, for
// damaged forms of each page.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { plainUnpacker } = require('./plain_unpacker');

const root = process.env.P3_SITE_PUBLISHED;

// The atlas folders of a published site: each index.htm's folder, its
// charset, and the files folder that holds u.js.
function atlases() {
  const found = [];
  for (const name of ['sample', 'large']) {
    const dir = path.join(root, name, 'atlas');
    const index = fs.readFileSync(path.join(dir, 'index.htm'), 'latin1');
    const charset = /charset=([-\w]+)/.exec(index)[1];
    const src = /<script[^>]*src="([^"]*u\.js)"/.exec(index);
    assert.ok(src, name + ': index.htm loads the unpacker');
    found.push({ name, dir, charset, files: path.dirname(path.join(dir, decodeURIComponent(src[1]))) });
  }
  return found;
}

// The packed pages: [file, archive name, packed text], read by running each
// page with a UnpackArch that keeps its arguments.
function packedPages(a) {
  const dec = new TextDecoder(a.charset), pages = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const f = path.join(d, e.name);
      if (e.isDirectory()) walk(f);
      else if (/\.htm$/.test(e.name) && f !== path.join(a.dir, 'index.htm')) {
        const text = dec.decode(fs.readFileSync(f));
        if (!/^UnpackArch\(/.test(text)) continue;
        vm.runInNewContext(text, { UnpackArch: (n, p) => pages.push([path.relative(a.dir, f), n, p]) });
      }
    }
  };
  walk(a.files);
  return pages;
}

// The site's u.js in a context of its own, with TextDecoder as a browser
// has it or without.
function siteUnpacker(a, decoder) {
  const ctx = vm.createContext(decoder ? { TextDecoder } : {});
  vm.runInContext(new TextDecoder(a.charset).decode(fs.readFileSync(path.join(a.files, 'u.js'))), ctx);
  return ctx;
}

const errorOf = (f) => {
  try {
    f();
  } catch (e) {
    return e.message;
  }
  return null;
};

test('the published pages restore as the plain unpacker restores them', { skip: !root && 'P3_SITE_PUBLISHED is not set' }, () => {
  let pages = 0, lists = 0, values = 0;
  for (const a of atlases()) {
    const u = siteUnpacker(a, true), bare = siteUnpacker(a, false);
    const plain = plainUnpacker(u.K_PackDigits, u.K_PackLiterals);
    const all = packedPages(a);
    assert.ok(all.some((p) => p[1] !== '') && all.some((p) => p[1] === ''), a.name + ': archive and library pages');
    for (const [file, name, packed] of all) {
      const what = a.name + ' ' + file;
      const want = plain.page(packed);
      assert.strictEqual(u.K_UnpackPage(packed), want, what);
      assert.strictEqual(bare.K_UnpackPage(packed), want, what + ' (no TextDecoder)');
      pages++;
      if (!name) continue;
      const ref = plainUnpacker(u.K_PackDigits, u.K_PackLiterals).numberLists(want);
      u.K_PageNumbers = null;
      assert.strictEqual(u.K_ReadNumberLists(want), ref.text, what + ': the text with its lists taken out');
      const got = u.K_PageNumbers || [];
      assert.strictEqual(got.length, ref.lists.length, what + ': lists');
      for (let k = 0; k < ref.lists.length; k++) {
        assert.strictEqual(got[k].length, ref.lists[k].length, what + ': list ' + k);
        for (let i = 0; i < ref.lists[k].length; i++) {
          if (!Object.is(got[k][i], ref.lists[k][i])) assert.fail(what + ': list ' + k + ' value ' + i + ': ' + got[k][i] + ' against ' + ref.lists[k][i]);
        }
        values += ref.lists[k].length;
      }
      lists += ref.lists.length;
    }
  }
  // the large atlas's data archive holds a list per indicator
  assert.ok(lists >= 8 && values >= 8 * 5000, lists + ' lists, ' + values + ' values');
  assert.ok(pages >= 10, pages + ' pages');
});

test('damaged forms of the published pages fail as the plain unpacker fails', { skip: !root && 'P3_SITE_PUBLISHED is not set' }, () => {
  for (const a of atlases()) {
    const u = siteUnpacker(a, true);
    const plain = plainUnpacker(u.K_PackDigits, u.K_PackLiterals);
    const digits = u.K_PackDigits, base = digits.length >> 1, nLit = u.K_PackLiterals.length;
    const enc = (v) => {
      let s = '';
      for (; v >= base; v = Math.floor(v / base)) s += digits[base + (v % base)];
      return s + digits[v];
    };
    // steps out of range: a literal 0 or beyond the alphabet, a copy from
    // beyond the text restored so far, of 0 characters, past the stated end
    for (const [what, bad] of [
      ['literal 0', enc(1) + enc(0) + enc(0)],
      ['literal beyond', enc(1) + enc(0) + enc(nLit + 1)],
      ['literal last', enc(1) + enc(0) + enc(nLit)],
      ['copy from beyond', enc(3) + enc(0) + enc(1) + enc(2) + enc(1)],
      ['copy of 0', enc(3) + enc(0) + enc(1) + enc(1) + enc(0) + enc(0) + enc(1) + enc(0) + enc(1)],
      ['copy past the end', enc(3) + enc(0) + enc(1) + enc(0) + enc(2) + enc(1) + enc(2)],
      ['copy to the end', enc(3) + enc(0) + enc(1) + enc(0) + enc(2) + enc(1) + enc(1)],
      ['copy overlapping', enc(3) + enc(0) + enc(1) + enc(1) + enc(2)],
    ]) {
      const want = errorOf(() => plain.page(bad));
      assert.strictEqual(errorOf(() => u.K_UnpackPage(bad)), want, a.name + ': ' + what);
      assert.strictEqual(want === null, /last|to the end/.test(what), a.name + ': ' + what + ': ' + want);
    }
    for (const [file, , packed] of packedPages(a)) {
      const at = (k) => Math.floor(packed.length * k / 7);
      // the stated length one short of what the steps restore
      let k = 0, n = 0, m = 1;
      for (let d; (d = digits.indexOf(packed[k++])) >= base; m *= base) n += (d - base) * m;
      n += digits.indexOf(packed[k - 1]) * m;
      const forms = [
        ['one short', enc(n - 1) + packed.slice(k)],
        ['cut short', packed.slice(0, -1)],
        ['a character too many', packed + packed[0]],
        ['cut in the middle', packed.slice(0, at(3))],
        ['a character no digit', packed.slice(0, at(2)) + '\u0001' + packed.slice(at(2) + 1)],
        // a last digit turned into one that says more follow, and back
        ['a digit changed', packed.slice(0, at(5)) + digits[(digits.indexOf(packed[at(5)]) + base) % (2 * base)] + packed.slice(at(5) + 1)],
        ['nine digits', digits[base].repeat(9) + packed],
        ['a stated length beyond the steps', digits[2 * base - 1] + packed],
      ];
      for (const [what, bad] of forms) {
        const want = errorOf(() => plain.page(bad));
        const got = errorOf(() => u.K_UnpackPage(bad));
        assert.strictEqual(got, want, a.name + ' ' + file + ': ' + what);
        if (what !== 'a digit changed') assert.notStrictEqual(got, null, a.name + ' ' + file + ': ' + what + ' restored');
      }
    }
  }
});
