// Runs the archive pages of a published atlas in a vm context with recording
// stand-ins for the browser library and checks what they recorded against
// the fixture's values.
// node site_vm_check.js <expected.json> <encoding 0..3> <u.js or -> <page>...
'use strict';
const fs = require('fs');
const vm = require('vm');
const assert = require('assert');

const [expFile, encArg, ujs, ...pages] = process.argv.slice(2);
const exp = JSON.parse(fs.readFileSync(expFile, 'utf8'));
const decoders = ['windows-1251', 'utf-8', 'utf-16le', 'koi8-r'];
function decode(file) {
  const bytes = fs.readFileSync(file);
  let text = new TextDecoder(decoders[Number(encArg)]).decode(bytes);
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  return text;
}

const CA = [];
const objs = {};
const shows = [];
const layout = { wins: [], frames: [] };
const classes = ['TVH', 'TVT', 'TVM1', 'TVGM', 'TVGroup', 'TVC', 'TVTree', 'TVHTM', 'TVHTMV', 'TVD', 'TVA', 'TCS',
  'TCSS', 'TVS', 'TSVA', 'TMap', 'TWClaster'];
function recorder(name) {
  const r = {
    name, cls: null, args: null, set: null, aliases: null, notified: false,
    Set(...a) { r.set = a; return r; },
    Notify() { r.notified = true; return r; },
    AddAliase(key, list) { r.aliases = list; return r; },
    Show(...a) { shows.push([name, ...a.slice(1)]); return r; },
  };
  return r;
}
const AU = new Proxy(objs, {
  get(t, name) {
    if (typeof name !== 'string') return undefined;
    if (!t[name]) t[name] = recorder(name);
    return t[name];
  },
});
const ctx = {
  AU, ASC: {}, GTVWM: undefined,
  GetSyncUWFuncs: '', GetGWScript: '', TVObjBodyEvents: 'onload=x',
  AddToCA(first, ...texts) { texts.forEach((t, i) => { CA[first + i] = t; }); },
  TUC(cls, name, ...args) {
    assert.ok(cls && cls.cls, 'unknown class for ' + name);
    assert.ok(!objs[name] || !objs[name].cls, 'object made twice: ' + name);
    const r = objs[name] || (objs[name] = recorder(name));
    r.cls = cls.cls;
    r.args = args;
    return r;
  },
  TVWLayout: function () {
    return { AddVWindow(...a) { layout.wins.push(a); }, AddVFrame(...a) { layout.frames.push(a); } };
  },
};
for (const c of classes) ctx[c] = { cls: c };
ctx.TMLP = { cls: 'TMLP' };
ctx.TVMS = function () {};
ctx.TLGS = function () {};
ctx.TPGL = function (boxes) { this.boxes = boxes; };
vm.createContext(ctx);
if (ujs !== '-') vm.runInContext(decode(ujs), ctx);
for (const p of pages) {
  try {
    vm.runInContext(decode(p), ctx, { filename: p });
  } catch (e) {
    console.error('page ' + p + ': ' + e.message);
    process.exit(1);
  }
}

try {
  const text = (ref) => CA[ref];
  for (const [name, v] of Object.entries(exp.vectors)) {
    const o = objs[name];
    assert.ok(o && o.cls === 'TVD', 'vector ' + name);
    assert.deepStrictEqual(Array.from(o.set[0]), v.values, name + ' values');
    assert.strictEqual(text(o.set[1]), v.short, name + ' short caption');
    assert.strictEqual(text(o.set[2]), v.capt, name + ' caption');
    assert.strictEqual(text(o.set[3]), v.units, name + ' units');
  }
  for (const [name, a] of Object.entries(exp.attrs)) {
    const o = objs[name];
    assert.ok(o && o.cls === 'TVA', 'attributes ' + name);
    assert.strictEqual(o.set[12], a.pattern, name + ' values pattern');
    // the scale-text formats are expressions over the legend variables
    const f = vm.runInNewContext(o.set[6][0], { Range: 'R', RangeP: 'P', Name: 'N', Value: 'V', Units: 'U' });
    assert.strictEqual(f, a.firstFormat, name + ' first format');
  }
  for (const [name, al] of Object.entries(exp.aliases)) {
    assert.ok(objs[name] && objs[name].cls === 'TCS', 'space ' + name);
    assert.deepStrictEqual(Array.from(objs[name].aliases), al, name + ' aliases');
  }
  for (const [name, t] of Object.entries(exp.windows)) {
    const o = objs[name];
    assert.ok(o && o.cls === t.cls, 'window ' + name);
    if (t.header !== undefined) assert.strictEqual(text(o.args[5]), t.header, name + ' header');
    if (t.caption !== undefined) assert.strictEqual(text(o.args[0]), t.caption, name + ' caption');
  }
  for (const [name, w] of Object.entries(exp.mapViews)) {
    const o = objs[name];
    assert.ok(o && o.cls === 'TMap' && o.set, 'map view ' + name);
    assert.strictEqual(o.set[0], w, name + ' width');
    assert.strictEqual(o.set[2].boxes[2][0], exp.groupText, name + ' group text');
    const layer = o.set[3][0];
    assert.strictEqual(layer[0].cls, 'TMLP');
    assert.deepStrictEqual(JSON.parse(JSON.stringify(layer[2])), { box: [20, 10], paths: ['M0 0L10 0L10 10Z', 'M10 0L20 0L20 10Z'] },
      name + ' layer file');
    assert.strictEqual(layer[5].stroke, "it's", name + ' parameters');
  }
  for (const t of exp.texts) assert.ok(CA.includes(t), 'text ' + JSON.stringify(t));
  assert.ok(layout.wins.length > 0 && layout.frames.length > 0, 'layout');
  const cl = objs[exp.cluster];
  assert.ok(cl && typeof cl.MDoc === 'function', 'cluster');
  assert.match(cl.MDoc({}), /^<html><title>.*<\/title><script><\/script><FRAMESET .* onload=x>.*<\/html>$/s);
  assert.deepStrictEqual(shows.map((s) => s[0]), exp.shows);
} catch (e) {
  console.error(e.message);
  process.exit(1);
}
console.log('ok ' + pages.length + ' pages');
