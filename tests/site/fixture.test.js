// The fixture atlas (tests/fixtures/site/atlas) under Node.js: its archives
// run in any order into the same object graph, and the pages the stand-in
// builder writes (packed and not, in every encoding) restore that graph.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const vm = require('vm');
const { fixturesDir, libContext, libPages } = require('./sitelib');
const { buildSite, fixtureArchives } = require('./standin_builder');

const archives = fixtureArchives(path.join(fixturesDir, 'atlas'));
const byName = Object.fromEntries(archives);

function run(ctx, name, text) {
  ctx.K_CurPage = name;
  vm.runInContext(text, ctx, { filename: name });
  ctx.K_CurPage = '';
}
// The graph as plain data of this realm.
function snapshot(ctx) { return JSON.parse(JSON.stringify(ctx.AtlasSnapshot())); }
function graphOf(order) {
  const ctx = libContext();
  for (const n of order) run(ctx, n, byName[n]);
  return { ctx, snap: snapshot(ctx) };
}

const inOrder = graphOf(archives.map(([n]) => n));

test('the archives build the object graph the statements describe', () => {
  const { ctx, snap } = inOrder;
  assert.deepStrictEqual(Array.from(ctx.AtlasErrors), []);
  assert.deepStrictEqual(snap.queued, [], 'no call waits for a name');
  const o = snap.objs;
  assert.deepStrictEqual(o.Regions.names, ['Север', 'Юг', 'O\'Brien "Bay"', 'Back\\slash', 'Восток', 'Запад']);
  assert.strictEqual(o.Regions.count, 6);
  assert.deepStrictEqual(o.CSS_MapObjs.inds, [2, 0, 1, 5, 3, 4]);
  assert.deepStrictEqual(o.TVD_Pop.values, [12.5, 48, 150.25, -99999, 75]);
  assert.strictEqual(snap.CA[0], 'Атлас "Мир"');
  assert.strictEqual(snap.CA[1], 'Раздел \'Население\'');
  assert.strictEqual(snap.CA[5], 'Путь C:\\data\\x');
  assert.strictEqual(snap.CA[14], 'Шапка<br>таблицы "2010"');
  assert.deepStrictEqual(snap.ASC.Reds, ['#FFF5F0', '#FB6A4A', '#67000D']);
  assert.strictEqual(o.TVA_Area.formats[2], "'от \\'' +RangeP+'\\''");
  assert.strictEqual(o.TVA_Area.reverseColors, 1);
  assert.strictEqual(o.TVM_Pop0.ms.LEColNum, 1);
  assert.strictEqual(o.TVM_Area1.ms.LERowNum, 3);
  assert.deepStrictEqual(o.TVGM_Pop.carts, ['TVM_Pop0', 'TVM_Area1']);
  assert.strictEqual(o.TMAP_World0.layers[0].shape.paths.length, 6);
  assert.deepStrictEqual(o.TMAP_World0.layers[0].shape.box, [420, 300]);
  assert.strictEqual(o.TMAP_World1.layers[0].fill, 'CSS_MapObjs_0');
  assert.strictEqual(o.TMAP_World1.layers[0].hint, 'CSS_MapObjs_1');
  assert.strictEqual(o.TMAP_World1.boxes[1].text, 'Легенда');
  assert.deepStrictEqual(o.TVTree_Atlas.items[0][0][0], [[], 2, 3, 'TVT_Pop', 0, 1, 1]);
  assert.strictEqual(o.TSVA_0.items[0].text, 'нет данных');
  assert.strictEqual(o.TVT_Pop.header, 14);
  assert.strictEqual(o.TVT_Pop.subspace, 'CSS_Regions');
  assert.deepStrictEqual(o.TVG_Grp.members, [['TVC_Grp', 'Head'], ['TVH_Pop', 'Main'], ['TVT_Pop', 'Side']]);
  assert.strictEqual(snap.CA[o.TVC_Grp.text], 'Группа<br>\'показателей\'');
  assert.strictEqual(o.TVHTM_Note.file, 'notes/a b.htm');
  // the formats are data: a text holding a quote gives that quote back
  const s = ctx.K_ScaleOf('TVD_Area', 'TVA_Area');
  assert.match(s.scale.texts[s.scale.texts.length - 1], /^от '.*'$/);
});

// What the program computes from the fixture's atlas archive (site_expect,
// run by the test site.expect; P3_SITE_EXPECT names its file).
const expectFile = process.env.P3_SITE_EXPECT || path.join(__dirname, '..', '..', 'build', 'artifacts', 'site', 'expect.json');

test('the library shows every element and map object as the program computes from the archive', () => {
  assert.ok(fs.existsSync(expectFile), expectFile + ' missing: run the test site.expect (site_expect) first');
  const X = JSON.parse(fs.readFileSync(expectFile, 'utf8'));
  const { ctx } = inOrder;
  const carts = Object.keys(X.cartograms);
  assert.deepStrictEqual(carts, ['Pop0', 'Area1']);
  for (const key of carts) {
    // the archive's cartogram window <key> is published as TVM_<key>
    const name = 'TVM_' + key, C = X.cartograms[key], M = ctx.AU[name], S = ctx.K_ScaleOf(M.vector, M.attrs);
    const views = C.texts.map((t, e) => ctx.K_ElemView(S, e));
    assert.deepStrictEqual(views.map((v) => v.valueText), C.texts, name + ' value texts');
    assert.deepStrictEqual(views.map((v) => v.color), C.elements, name + ' colours');
    assert.deepStrictEqual(C.mapObjects.map((e) => ctx.K_ElemView(S, e).hint), C.hints, name + ' hints');
    const classRows = C.legend.filter((r) => !S.specials.items.some((it) => it.text === r[0]));
    assert.deepStrictEqual(Array.from(S.scale.texts, (t, k) => [t, ctx.K_ColorToHTML(S.scale.colors[k])]), classRows,
      name + ' class rows of the legend');
  }
  const names = Array.from(ctx.AtlasSnapshot().objs.Regions.names);
  assert.deepStrictEqual(X.tables.Pop.rows.map((r) => r[0]), names, 'territory names');
});

test('archives in any order give the same graph', () => {
  const names = archives.map(([n]) => n);
  const orders = [names.slice().reverse(), ['AM0', 'AD1', 'AC1', 'AD0', 'AC0'], ['AD1', 'AM0', 'AC0', 'AD0', 'AC1']];
  for (const order of orders) {
    const g = graphOf(order);
    assert.deepStrictEqual(Array.from(g.ctx.AtlasErrors), [], order.join());
    assert.deepStrictEqual(g.snap, inOrder.snap, order.join());
  }
});

test('a display subspace of the attributes limits the scale and the elements shown', () => {
  const { ctx } = graphOf(archives.map(([n]) => n));
  run(ctx, 'AX', 'TUC(TCSS,"CSS_Two","Regions",[],[1,4]).Notify();\r\n' +
    'TUC(TVA,"TVA_Two","TSVA_0","ASC.Reds","CSS_Two",[]).Set(0,0,2,2,0,[],[],[],0,0,1,0,"",0,"",0,0,0,[],0);');
  const S = ctx.K_ScaleOf('TVD_Pop', 'TVA_Two');
  assert.deepStrictEqual(Array.from(S.scale.values), [62], 'equal intervals over 48 and 75 only');
  assert.strictEqual(ctx.K_ElemView(S, 4).valueText, '75.0');
  assert.strictEqual(ctx.K_ElemView(S, 0).special, 0, 'an element outside the subspace shows as absent');
});

test('texts for the reader: grouped digits, units after a value, tooltips, table cells', () => {
  const ctx = libContext();
  for (const [text, want] of [['321368864', '321\u00A0368\u00A0864'], ['1234.5678', '1\u00A0234.5678'], ['999', '999'],
    ['-1000000.5', '-1\u00A0000\u00A0000.5'], ['< 1000000', '< 1\u00A0000\u00A0000'], ['1000 - 25000', '1\u00A0000 - 25\u00A0000'],
    ['0.00012345', '0.00012345'], ['1.5E20', '1.5E20'], ['нет данных', 'нет данных']])
    assert.strictEqual(ctx.K_Grouped(text), want, text);
  for (const [units, want] of [['чел.', ' чел.'], ['kg', ' kg'], ['%', '%'], ['', ''], ['$', '$']])
    assert.strictEqual(ctx.K_UnitsAfter(units), want, units);
  // the fixture's population: the tooltip of every element against its hint
  const { ctx: g } = graphOf(archives.map(([n]) => n));
  const S = g.K_ScaleOf('TVD_Pop', 'TVA_Pop');
  for (let e = 0; e < 6; e++) {
    const V = g.K_ElemView(S, e), tip = g.K_TipOf(S, V), C = g.K_CellText(g.K_CellsOf('TVD_Pop', 'TVA_Pop'), e);
    assert.strictEqual(C.text, V.valueText, 'cell text of element ' + e);
    assert.strictEqual(C.special, V.special !== undefined, 'cell kind of element ' + e);
    if (V.special !== undefined) assert.ok(!tip.endsWith(S.units) || !S.units, 'no units after a special value: ' + tip);
    else assert.strictEqual(tip.replace(/\u00A0/g, '').replace(' ' + S.units, S.units), V.hint, 'tooltip of element ' + e);
  }
});

test('a constructor that fails is reported and the page goes on', () => {
  const ctx = libContext();
  run(ctx, 'AX', 'TUC(TSVA,"S",0,1,[null]);\r\nTUC(TCS,"After",2);');
  assert.strictEqual(ctx.AtlasErrors.length, 1);
  assert.strictEqual(ctx.AtlasErrors[0].page, 'AX');
  assert.ok(snapshot(ctx).objs.After, 'the next statement ran');
});

test('special values written as 0 stand for marks beyond the upper bound', () => {
  const ctx = libContext();
  run(ctx, 'AX', 'TUC(TSVA,"S",-10,100,[[0,"a","#000000",3,0],[0,"b","#000000",-1,1],[0,"c","#000000",0,2],[-20,"d","#000000",5,0]]);');
  const items = snapshot(ctx).objs.S.items;
  assert.deepStrictEqual(items.map((i) => i.value), [400, -200, 0, -20]);
  const specials = { lower: -10, upper: 100, items };
  assert.strictEqual(ctx.K_SpecIndex(specials, 400), 0);
  assert.strictEqual(ctx.K_SpecIndex(specials, -10), -1, 'the lower bound is an ordinary value');
  assert.strictEqual(ctx.K_SpecIndex(specials, -20), 3);
  assert.strictEqual(ctx.K_SpecIndex(specials, -30), 0, 'an unknown mark takes the first special value');
});

const modes = [
  { name: 'folder, pack 0, encoding 0', pack: 0, encoding: 0 },
  { name: 'page, pack 2, encoding 1', pack: 2, encoding: 1, page: 'Атлас мира.htm' },
  { name: 'folder, pack 1, encoding 2', pack: 1, encoding: 2 },
  { name: 'folder, pack 1, encoding 3', pack: 1, encoding: 3 },
];
const labels = ['windows-1251', 'utf-8', 'utf-16le', 'koi8-r'];

for (const m of modes) {
  test('built site restores the graph: ' + m.name, () => {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'p3site-'));
    try {
      const r = buildSite(Object.assign({ out, archives, start: ['AD0', 'AC0'] }, m));
      if (m.pack === 1) assert.ok(r.packed >= archives.length, 'every page packed');
      const read = (f) => new TextDecoder(labels[m.encoding]).decode(fs.readFileSync(f));
      const index = read(r.index);
      assert.ok(index.slice(0, 1024).includes('charset=' + ['windows-1251', 'utf-8', 'unicode', 'koi8-r'][m.encoding]));
      assert.ok(!/\(#|\{#/.test(index), 'no macro left in the start page');
      const ctx = { console };
      ctx.window = ctx;
      vm.createContext(ctx);
      if (m.pack) vm.runInContext(read(path.join(r.root, 'u.js')), ctx);
      for (const p of libPages()) vm.runInContext(read(path.join(r.root, p)), ctx, { filename: p });
      for (const [n] of archives.slice().reverse()) {
        const text = read(path.join(r.root, 'data', n + '.htm'));
        assert.ok(!text.startsWith('<'), n + ' is a script');
        run(ctx, n, text);
      }
      assert.deepStrictEqual(Array.from(ctx.AtlasErrors), []);
      assert.deepStrictEqual(snapshot(ctx), inOrder.snap);
    } finally {
      fs.rmSync(out, { recursive: true, force: true });
    }
  });
}

// The site the program's builder publishes from the fixture's archive
// (site_expect publish; P3_SITE_TOOL names the program): its archive pages,
// packed and not, decoded from every encoding, run in any order into one
// object graph.
const siteTool = process.env.P3_SITE_TOOL || path.join(__dirname, '..', '..', 'build', 'tests', 'site', 'site_expect');
const { execFileSync } = require('child_process');

// The sites the browser stage publishes once (site.browser.sites, the same
// builder and arguments): when P3_SITE_SITES names them, a folder-mode site of
// the same encoding and packing is read there instead of published again.
function publish(out, encoding, pack) {
  const sites = process.env.P3_SITE_SITES;
  const there = sites && path.join(sites, 'real-folder-pack' + pack + '-enc' + encoding, 'site', 'atlas');
  if (there && fs.existsSync(path.join(there, 'data'))) return there;
  const dir = path.join(fixturesDir, 'atlas');
  execFileSync(siteTool, ['publish', path.join(dir, 'atlas.sdt'), path.join(dir, 'atlas.ini'), path.join(out, 'site'),
    String(encoding), String(pack)], { stdio: ['ignore', 'ignore', 'pipe'] });
  return path.join(out, 'site', 'atlas');
}
function builtGraph(root, encoding, pack, order) {
  const read = (f) => new TextDecoder(labels[encoding]).decode(fs.readFileSync(f));
  const ctx = { console };
  ctx.window = ctx;
  vm.createContext(ctx);
  if (pack) vm.runInContext(read(path.join(root, 'u.js')), ctx);
  for (const p of libPages()) vm.runInContext(read(path.join(root, p)), ctx, { filename: p });
  for (const n of order) {
    const text = read(path.join(root, 'data', n + '.htm'));
    assert.ok(!text.startsWith('<'), n + ' is a script');
    run(ctx, n, text);
  }
  assert.deepStrictEqual(Array.from(ctx.AtlasErrors), [], order.join());
  return snapshot(ctx);
}

test('the builder\'s archives in every encoding and packing, in any order, give one graph', () => {
  assert.ok(fs.existsSync(siteTool), siteTool + ' missing: build the target site_expect');
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'p3built-'));
  try {
    const root0 = publish(path.join(out, 'plain'), 0, 0);
    const names = fs.readdirSync(path.join(root0, 'data')).map((f) => f.replace(/\.htm$/, '')).sort();
    assert.deepStrictEqual(names, ['AC0', 'AC1', 'AD0', 'AD1', 'AM0', 'AM1']);
    const want = builtGraph(root0, 0, 0, names);
    // what the browser tests look for is in the graph
    assert.deepStrictEqual(want.objs.TVGM_Pop.carts, ['TVM_Pop0', 'TVM_Area1']);
    assert.deepStrictEqual(want.objs.TVG_Grp.members, [['TVC_Grp', 'Head'], ['TVH_Pop', 'Main'], ['TVT_Pop', 'Side']]);
    assert.deepStrictEqual(want.objs.CSS_MapObjs.inds, [2, 0, 1, 5, 3, 4]);
    assert.deepStrictEqual(want.objs.TVD_VV.values, [12.5, 48, 150.25, -99999, 75]);
    assert.deepStrictEqual(want.queued, [], 'no call waits for a name');
    const orders = [names.slice().reverse(), ['AM1', 'AD1', 'AD0', 'AC1', 'AM0', 'AC0'], ['AD0', 'AM0', 'AC0', 'AD1', 'AM1', 'AC1']];
    for (const order of orders) assert.deepStrictEqual(builtGraph(root0, 0, 0, order), want, order.join());
    for (const [encoding, pack] of [[1, 2], [2, 1], [3, 1], [0, 2]]) {
      const root = publish(path.join(out, 'e' + encoding + 'p' + pack), encoding, pack);
      if (pack === 1) assert.ok(read1(path.join(root, 'data', 'AD0.htm'), encoding).includes('UnpackArch('), 'AD0 packed');
      for (const order of [names, orders[1]])
        assert.deepStrictEqual(builtGraph(root, encoding, pack, order), want, 'encoding ' + encoding + ', pack ' + pack);
    }
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});
function read1(f, encoding) { return new TextDecoder(labels[encoding]).decode(fs.readFileSync(f)); }

test('an object whose statement lists two archives loads each of them by name', async () => {
  // the writers put the dependency list inside one more pair of brackets
  const ctx = libContext();
  run(ctx, 'AD0', 'TUC(TCS,"Sp",2);\r\nTUC(TCSS,"Sub","Sp",[["AD1","AC0"]],[0,1]).Notify();\r\n' +
    'TUC(TVS,"One","Sub",["AC1"]).Notify();');
  const asked = [];
  ctx.K_LoadArchs = (names) => { asked.push(Array.from(names)); return Promise.resolve(); };
  await ctx.K_Need('Sub');
  assert.deepStrictEqual(asked, [['AD1', 'AC0'], []], 'Sub, then its space');
  asked.length = 0;
  await ctx.K_Need('One');
  assert.deepStrictEqual(asked, [['AC1'], ['AD1', 'AC0'], []], 'One, its subspace, the space');
  assert.deepStrictEqual(Array.from(ctx.AtlasErrors), []);
});
