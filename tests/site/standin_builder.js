// TEST STAND-IN for the program's site builder (src/atlas, not written yet):
// expands the page templates of data/site/pat around hand-written archive
// texts the way the builder does (macros, packing, encodings, the start list
// and the archive descriptions), so that the library can be tested in Node.js
// and in browsers before the real writer exists. It is no reference for the
// builder; once the builder lands the tests take its output instead.
'use strict';
const fs = require('fs');
const path = require('path');
const { siteDir, libDir, filterLibLines } = require('./sitelib');

const CHARSETS = ['windows-1251', 'utf-8', 'unicode', 'koi8-r'];

// Unicode <-> CP1251 and KOI8-R bytes through the decoders' own tables.
function table(label) {
  const dec = new TextDecoder(label), to = new Map(), from = [];
  for (let b = 0; b < 256; b++) {
    const ch = dec.decode(Uint8Array.of(b));
    from.push(ch);
    if (!to.has(ch)) to.set(ch, b);
  }
  return { to, from };
}
const CP1251 = table('windows-1251');
const KOI8 = table('koi8-r');

function encode(text, mode) {
  if (mode === 1) return Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(text, 'utf8')]);
  if (mode === 2) return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
  const t = mode === 3 ? KOI8 : CP1251;
  const out = Buffer.alloc(text.length);
  for (let i = 0; i < text.length; i++) {
    const b = t.to.get(text[i]);
    if (b === undefined) throw new Error('character not in ' + CHARSETS[mode] + ': ' + text[i]);
    out[i] = b;
  }
  return out;
}

// The packing alphabets: digits and valid characters.
function alphabets(restricted) {
  let ascii = ' ';
  for (let c = 0x21; c < 0x7f; c++) if (!'"$\'\\'.includes(String.fromCharCode(c))) ascii += String.fromCharCode(c);
  let high = '';
  if (restricted) for (let b = 0xc0; b <= 0xff; b++) high += CP1251.from[b];
  else for (let b = 0x80; b <= 0xff; b++) if (b !== 0x98) high += CP1251.from[b];
  const digits = ascii + high;
  return { digits, valid: digits + '"$\'\\' };
}

// A packed text in the unpacker's format (greedy, earlier copies only).
function pack(text, A) {
  const B = A.digits.length >> 1;
  const lit = new Map();
  for (let i = 0; i < A.valid.length; i++) lit.set(A.valid[i], i + 1);
  let out = '';
  const num = (v) => {
    while (v >= B) { out += A.digits[B + (v % B)]; v = Math.floor(v / B); }
    out += A.digits[v];
  };
  num(text.length);
  const grams = new Map();
  let i = 0;
  const add = (k) => {
    if (k + 3 > text.length) return;
    const g = text.substr(k, 3);
    let l = grams.get(g);
    if (!l) grams.set(g, (l = []));
    l.push(k);
    if (l.length > 32) l.shift();
  };
  let added = 0;
  while (i < text.length) {
    while (added + 3 <= i) add(added++);
    let best = 0, bestAt = -1;
    for (const j of grams.get(text.substr(i, 3)) || []) {
      let n = 0;
      while (i + n < text.length && j + n < i && text[j + n] === text[i + n]) n++;
      if (n > best) { best = n; bestAt = j; }
    }
    if (best >= 3) { num(bestAt + 1); num(best); i += best; }
    else {
      const k = lit.get(text[i]);
      if (!k) return null;
      num(0); num(k); i++;
    }
  }
  return out;
}

function macros(text, list) {
  return text.replace(/\(#([^#()]*)#\)/g, (m, n) => (Object.prototype.hasOwnProperty.call(list, n) ? list[n] : ''));
}
const lines = (t) => t.replace(/\r\n?/g, '\n').replace(/\n$/, '').split('\n');
const sizeText = (bytes) => {
  const x = bytes / 100, r = Math.abs(x % 1) === 0.5 ? 2 * Math.round(x / 2) : Math.round(x);
  return String(r / 10);
};
const jsq = (s) => s.replace(/\\/g, '\\\\').replace(/'/g, "\\'");
const htm = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// opts: { out, page (null: folder mode), pack 0..2, encoding 0..3,
//   archives: [[name, text]] data, code and map archives in order,
//   start: start archive names, layout: true when AD0 holds one }
function buildSite(opts) {
  const pageMode = !!opts.page;
  const root = pageMode ? opts.page.replace(/\.[^.]*$/, '') + '.files/' : 'atlas/';
  const rootDir = path.join(opts.out, root);
  const dataDir = path.join(rootDir, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  fs.mkdirSync(path.join(rootDir, 'img'), { recursive: true });
  fs.mkdirSync(path.join(rootDir, 'texts'), { recursive: true });
  const A = alphabets(opts.encoding === 3);
  const charset = 'charset=' + CHARSETS[opts.encoding];
  const pat = (n) => fs.readFileSync(path.join(siteDir, 'pat', n), 'latin1');
  const archPage = { PackedBody: '', ArchName: '', CharsetInfo: charset };
  let packed = 0;
  const write = (text, file) => {
    text = text.replace(/\u00a0/g, ' ');
    if (opts.pack) {
      const p = pack(text.replace(/\t/g, ' ').replace(/\\/g, '\\\\').replace(/\r\n/g, '\\r'), A);
      if (p !== null && (opts.pack === 1 || p.length < text.length)) {
        archPage.PackedBody = p;
        text = lines(pat('PackedArchPat.htm')).join('\r\n');
        packed++;
      }
    }
    fs.writeFileSync(file, encode(macros(text, archPage), opts.encoding));
  };
  opts.archives.forEach(([name, body], i) => {
    const t = lines(pat(i === 0 && !opts.layout ? 'SArchPat.htm' : 'ArchPat.htm')).join('\r\n');
    const page = macros(t, { ArchName: name, ArchBody: lines(body).join('\r\n'), CharsetInfo: charset });
    archPage.ArchName = name;
    write(page, path.join(dataDir, name + '.htm'));
  });
  for (const f of fs.readdirSync(path.join(siteDir, 'img'))) fs.copyFileSync(path.join(siteDir, 'img', f), path.join(rootDir, 'img', f));
  if (opts.pack) {
    const u = macros(lines(pat('u.js')).join('\r\n'), { CharNumString: A.digits, ValidCharString: jsq(A.valid).replace(/\r\n/g, '\\r') });
    fs.writeFileSync(path.join(rootDir, 'u.js'), encode(u, opts.encoding));
  }
  archPage.ArchName = '';
  for (const f of fs.readdirSync(libDir).sort())
    write(filterLibLines(lines(fs.readFileSync(path.join(libDir, f), 'latin1'))).join('\r\n'), path.join(rootDir, f));
  const libs = fs.readdirSync(rootDir).filter((f) => /\.htm$/i.test(f)).sort();
  const size = (f) => sizeText(fs.statSync(f).size);
  const al = [];
  let startLib = '';
  for (const f of libs) {
    if (f === 'K_ALib1.htm') startLib = size(path.join(rootDir, f));
    else al.push(['AL' + (al.length + 2), f]);
  }
  const desc = opts.archives.map(([n], i) => {
    const deps = i === 0 && al.length ? '[[' + al.map(([a]) => "'" + a + "'").join(',\r\n') + ']]' : '[]';
    return n + ':["data/' + n + '.htm",' + deps + ',' + size(path.join(dataDir, n + '.htm')) + '],';
  });
  for (const [a, f] of al) desc.push(a + ':["' + f + '",[],' + size(path.join(rootDir, f)) + '],');
  desc[desc.length - 1] = desc[desc.length - 1].replace(/,$/, '');
  const start = al.map(([a]) => a).concat(opts.start).map((n) => "'" + n + "'");
  const list = {
    PageName: htm(opts.title || 'Atlas'), ImgPath: 'img/', HTMPath: 'texts/', CharsetInfo: charset,
    BasePath: jsq(root), AppWinName: 'MC', ShowProgress: '0', StartLibSize: startLib,
    StartArchsList: start.join(',\r\n'), ArchsDescriptions: desc.join('\r\n'),
  };
  if (opts.pack) list.LinkUnpack = '<script language="javaScript" src="' + htm(root) + 'u.js"></script>';
  const index = path.join(opts.out, pageMode ? opts.page : 'index.htm');
  fs.writeFileSync(index, encode(macros(lines(pat('index.htm')).join('\r\n'), list), opts.encoding));
  return { index, root: rootDir, packed };
}

// The fixture atlas of tests/fixtures/site/atlas.
// With a layout, its script (layout.js) opens archive AD0.
function fixtureArchives(dir, withLayout) {
  const names = ['AD0', 'AD1', 'AC0', 'AC1', 'AM0'];
  const a = names.map((n) => [n, fs.readFileSync(path.join(dir, n + '.js'), 'utf8')]);
  if (withLayout) a[0][1] = fs.readFileSync(path.join(dir, 'layout.js'), 'utf8') + a[0][1];
  return a;
}

module.exports = { buildSite, fixtureArchives, pack, alphabets, encode, CHARSETS };
