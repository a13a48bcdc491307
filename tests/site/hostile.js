// The hostile atlas of the site tests: the fixture's archive with a caption,
// the units and a territory name that try to leave their script strings
// (quotation marks KOI8-R lacks around script), each followed by every
// Windows-1251 byte 0x80..0xFF, published by the program's builder
// (site_expect publish) into a page whose name does the same. Shared by
// encodings.test.js (under Node.js) and browser_test.js (in the browsers).
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { fixturesDir } = require('./sitelib');

const cp1251 = new TextDecoder('windows-1251');
// The text of Windows-1251 bytes.
const win = (bytes) => cp1251.decode(Uint8Array.from(bytes));
const range = (a, b) => Array.from({ length: b - a }, (_, i) => a + i);
const HIGH = win(range(0x80, 0x100));

// Each payload sets window.__x when it escapes its string.
const PAYLOADS = {
  caption: 'Население’+(window.__x=3)+’' + HIGH,
  units: 'долл.«+(window.__x=33)+»' + HIGH,
  territory: 'Кот-д’Ивуар’+(window.__x=333)+’' + HIGH,
  // a file name: the letters А..я are in the payloads above; the page name
  // keeps to the others so that it stays within the file system's 255 bytes
  page: 'Атлас «+(window.__x=3333)+»' + win(range(0x80, 0xC0)),
};

const toWin = new Map(range(0, 256).map((b) => [win([b]), b]));
function encodeWin(text) { return Buffer.from(Array.from(text, (c) => toWin.get(c))); }

// Writes the hostile archive (with the fixture's layer files beside it) into
// dir; returns its file name.
function writeHostileArchive(dir) {
  const src = path.join(fixturesDir, 'atlas');
  let sdt = fs.readFileSync(path.join(src, 'atlas.sdt'), 'latin1');
  const lat = (t) => encodeWin(t).toString('latin1');
  const swap = (from, to) => {
    if (!sdt.includes(lat(from))) throw new Error('the fixture archive holds no ' + from);
    sdt = sdt.split(lat(from)).join(lat(to));
  };
  swap('ShortCapt=Население Capt="Население, тыс. чел."', 'ShortCapt="' + PAYLOADS.caption + '" Capt="' + PAYLOADS.caption + '"');
  swap('Units="тыс. чел."', 'Units="' + PAYLOADS.units + '"');
  swap('"Север"', '"' + PAYLOADS.territory + '"');
  fs.mkdirSync(path.join(dir, 'maps'), { recursive: true });
  for (const f of fs.readdirSync(path.join(src, 'maps'))) fs.copyFileSync(path.join(src, 'maps', f), path.join(dir, 'maps', f));
  const file = path.join(dir, 'atlas.sdt');
  fs.writeFileSync(file, Buffer.from(sdt, 'latin1'));
  return file;
}

// The hostile site published into out: the page, the site root and the
// root as the start page must name it.
function hostileSite(out) {
  const base = PAYLOADS.page + '.files/';
  return { index: path.join(out, PAYLOADS.page + '.htm'), root: path.join(out, base), base };
}

// Publishes the archive in page mode under the hostile page name; the
// builder must answer 0 (no error, no counted warning). Returns
// hostileSite(out).
function publishHostile(tool, archive, out, encoding, pack) {
  fs.mkdirSync(out, { recursive: true });
  const site = hostileSite(out);
  execFileSync(tool, ['publish', archive, path.join(fixturesDir, 'atlas', 'atlas.ini'), site.index, String(encoding),
    String(pack)], { stdio: ['ignore', 'ignore', 'pipe'] });
  return site;
}

// The folder of each mode's hostile site among the sites browser_test.js
// publishes (site.browser.sites).
function hostileModeFolder(sites, m) {
  return path.join(sites, 'h' + m.encoding + m.pack);
}

const LABELS = ['windows-1251', 'utf-8', 'utf-16le', 'koi8-r'];
const MODES = [];
for (let encoding = 0; encoding < 4; encoding++) for (let pack = 0; pack < 3; pack++) MODES.push({ encoding, pack });

module.exports = { PAYLOADS, HIGH, LABELS, MODES, writeHostileArchive, publishHostile, hostileSite, hostileModeFolder };
