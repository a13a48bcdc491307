// A generated atlas of any size, as the archive texts the program's writers
// produce, for the stand-in builder: territories on a generated map (one
// jagged cell each), indicators with absent values, and the sample atlas's
// frames (tree, indicator list, caption, map, chart, table). Used by the
// browser test screen_test.js and the benchmark scale_bench.js, which also
// takes the plain page drawing the same paths from here.
'use strict';

// A small deterministic generator (mulberry32).
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const ABSENT = 2e15;
const PALETTES = [['#DEEBF7', '#08519C'], ['#D7301F', '#F7F7F7', '#2166AC'], ['#E5F5E0', '#006D2C'], ['#FEE6CE', '#A63603']];

// One jagged hexagon per territory on a grid filling width x height.
function generateMap(n, width, height, rnd) {
  const cols = Math.ceil(Math.sqrt((n * width) / height)), rows = Math.ceil(n / cols);
  const cw = width / cols, ch = height / rows, paths = [];
  const r = (v) => Math.round(v * 10) / 10;
  for (let i = 0; i < n; i++) {
    const cx = (i % cols + 0.5 + (Math.floor(i / cols) % 2 ? 0.25 : -0.25)) * cw, cy = (Math.floor(i / cols) + 0.5) * ch;
    let d = '';
    for (let k = 0; k < 18; k++) {
      const a = (k / 18) * 2 * Math.PI, j = 0.38 + 0.1 * rnd();
      d += (k ? 'L' : 'M') + r(cx + Math.cos(a) * cw * j) + ',' + r(cy + Math.sin(a) * ch * j);
    }
    paths.push(d + 'Z');
  }
  return { box: [width, height], paths };
}

const q = (s) => JSON.stringify(s);
const sq = (s) => "'" + s.replace(/\\/g, '\\\\').replace(/'/g, "\\'") + "'";

// opts: { territories, indicators, tableColumns (10), seed }
// Gives { archives: [[name, text]], map: { box, paths }, names, order (the
// element of each map object), values (per indicator, by element; ABSENT
// for none), palettes (per indicator), start }.
function generatedAtlas(opts) {
  const N = opts.territories, M = opts.indicators, T = Math.min(M, opts.tableColumns || 10);
  const rnd = random(opts.seed || 1);
  const map = generateMap(N, 1000, 600, rnd);
  const names = Array.from({ length: N }, (_, i) => 'Территория ' + (i + 1));
  // map object k shows element order[k]
  const order = names.map((_, i) => i);
  for (let i = N - 1; i > 0; i--) { const j = Math.floor(rnd() * (i + 1)); [order[i], order[j]] = [order[j], order[i]]; }
  const all = order.map((_, i) => i);

  // texts: 0 group caption, 1 folder, 2 table item, 3 diagram item, 4 window
  // caption, then per indicator its caption and units
  const CA = ['Все показатели', 'Разделы', 'Таблица', 'Диаграмма', 'Показатели территорий'];
  const capRef = (k) => 5 + 2 * k, unitsRef = (k) => 6 + 2 * k;
  for (let k = 0; k < M; k++) CA.push('Показатель ' + (k + 1), 'ед.');

  const ad0 = [
    'AddToCA(0,', CA.slice(0, 5).map(sq).join(',\n'), ');',
    'GTVWM = new TVWLayout();',
    'GTVWM.AddVWindow(0,"Atlas",0.00,0.00,100.00,100.00,0x0);',
    ...['Tree', 'Maps', 'Head', 'Map', 'Chart', 'Table'].map((f) => 'GTVWM.AddVFrame(0,"' + f + '","Atlas","WCmes");'),
    'TUC(TWClaster,"WCmes",-1,["Tree","Maps","Head","Map","Chart","Table"]).MDoc=',
    'function(UW){',
    "return '<html><title>Atlas</title>'+\"<script>\"+GetSyncUWFuncs+GetGWScript+\"</script>\"+",
    "'\\x3CFRAMESET name=\"Frames\" COLS=\"25%,*\" '+TVObjBodyEvents+'>'+",
    "'\\x3CFRAMESET name=\"Left\" ROWS=\"60%,*\">'+",
    "'\\x3CFRAME name=\"Tree\" marginwidth=4 marginheight=4 scrolling=yes>'+",
    "'\\x3CFRAME name=\"Maps\" marginwidth=4 marginheight=4 scrolling=yes>'+",
    "'\\x3C/FRAMESET>'+",
    "'\\x3CFRAMESET name=\"Right\" ROWS=\"8%,52%,20%,*\">'+",
    "'\\x3CFRAME name=\"Head\" marginwidth=4 marginheight=4>'+",
    "'\\x3CFRAME name=\"Map\" marginwidth=4 marginheight=4 scrolling=yes>'+",
    "'\\x3CFRAME name=\"Chart\" marginwidth=4 marginheight=4 scrolling=yes>'+",
    "'\\x3CFRAME name=\"Table\" marginwidth=4 marginheight=4 scrolling=yes>'+",
    "'\\x3C/FRAMESET>'+",
    '"\\x3C/FRAMESET></html>"}',
    'TUC(TVTree,"TVTree_Gen",-1,"Tree",[]).Set([',
    '[[],0,1,"TVG_All",0,1,1]',
    ',[[',
    '[[],2,3,"TVT_Side"]',
    ',[[],3,4,"TVH_Side"]',
    '],1,0,""]',
    ']);',
    'TUC(TVGroup,"TVG_All",-1,"",[["AD1"]],{',
    'TVC_All:"Head",TVH_All:"Chart",TVT_All:"Table",TVGM_All:"Maps"});',
    'AU.TVTree_Gen.Show(GTVWM,"Tree")',
    'AU.TVG_All.Show(GTVWM)',
  ];

  const ad1 = ['AddToCA(5,', CA.slice(5).map(sq).join(',\n'), ');'];
  ad1.push('TUC(TSVA,"SVS",-1e+15,1e+15,[[-2e+15,"нет значения","#C0C0C0",-1,0],[2e+15,"нет данных","#FFFFFF",1,1]]);');
  PALETTES.forEach((p, i) => ad1.push('ASC.CP' + i + '=[', p.map(sq).join(',') + '];'));
  const values = [];
  for (let k = 0; k < M; k++) {
    const scale = Math.pow(10, 1 + (k % 6));
    values.push(all.map(() => (rnd() < 0.03 ? ABSENT : Math.round(scale * Math.exp(2 * rnd()) * 100) / 100)));
    ad1.push('TUC(TVD,"TVD_' + k + '","CSS_All",[["AC0"]]).Set([', values[k].join(',') + '],' + capRef(k) + ',' + capRef(k) + ',' + unitsRef(k) + ');');
    ad1.push('TUC(TVA,"TVA_' + k + '","SVS","ASC.CP' + (k % PALETTES.length) + '","",[]).Set(1,0,' + (k % 3 === 2 ? 2 : 0) + ',5,0,',
      '[],', '["\'\\x3C \'+Range+\'\'","\'\'+RangeP+\' - \'+Range+\'\'","\'> \'+RangeP+\'\'"],', '[],', '0,0,2,', '0,', '"",', '0,', '"",', '0,0,0,', '[],0);');
    ad1.push('var tvms = new TVMS();',
      'TUC(TVM1,"TVM_' + k + '",-1,', '"Map",', capRef(k) + ',', '-1,', '-1,', '"TVD_' + k + '","TVA_' + k + '",',
      '"",["TMAP_Gen0",""],', '"",', '[["AC1"]],tvms);');
  }
  const cols = Array.from({ length: T }, (_, k) => k);
  const vecs = '[' + cols.map((k) => q('TVD_' + k)).join(',') + ']', attrs = '[' + cols.map((k) => q('TVA_' + k)).join(',') + ']';
  const caps = '[' + cols.map(capRef).join(',') + ']';
  ad1.push('TUC(TVGM,"TVGM_All",-1,"Maps",[' + Array.from({ length: M }, (_, k) => q('TVM_' + k)).join(',') + '],"Map",[["AC1"]]);');
  for (const [name, win] of [['All', 'Chart'], ['Side', 'Chart']])
    ad1.push('TUC(TVH,"TVH_' + name + '",', '4,', q(win) + ',', vecs + ',', attrs + ',', caps + ',"",[],"",', '[]);');
  // the writers leave the text after the header reference empty; TVT_Side
  // has a side-head caption there, as the library reads it
  for (const [name, side] of [['All', ''], ['Side', 'Территория']])
    ad1.push('TUC(TVT,"TVT_' + name + '",', '4,', '"Table",', vecs + ',', attrs + ',', caps + ',-1,' + q(side) + ',[["AC0"]],"CSS_All",[]);');
  ad1.push('TUC(TVC,"TVC_All",4);');

  const ac0 = ['TUC(TCS,"Gen",' + N + ');', 'AU.Gen.AddAliase("0",[', names.map(sq).join(',\n'), ']);',
    'TUC(TCSS,"CSS_All","Gen",[],[' + all.join(',') + ']).Notify();'];
  const ac1 = ['TUC(TCSS,"CSS_MapObjs","Gen",[["AC0"]],[' + order.join(',') + ']).Notify();',
    'TUC(TVS,"Colors","CSS_MapObjs",[]).Notify();', 'TUC(TVS,"Hints","CSS_MapObjs",[]).Notify();', 'TUC(TMap,"TMAP_Gen0",[["AM0"]]);'];
  const am0 = ['var lgs=new TLGS();', 'AU.TMAP_Gen0.Set(', '1000,680', ',new TPGL([', '["Карта",', '0,0,0,0,1,100,0,28]',
    ',["Легенда",', '0,8,0,620,0,984,0,60]', ',["Территории",', '0,0,0,28,0,1000,0,600]', ']),[[TMLP,"Territories",',
    '{box:[' + map.box.join(',') + '],paths:[', map.paths.map(q).join(',\n') + ']}',
    ',"","Colors",lgs,"Территории","Hints"]]);'];
  const archives = [['AD0', ad0.join('\n')], ['AD1', ad1.join('\n')], ['AC0', ac0.join('\n')], ['AC1', ac1.join('\n')], ['AM0', am0.join('\n')]];
  return { archives, map, names, order, values, palettes: values.map((_, k) => PALETTES[k % PALETTES.length]), start: ['AD0'] };
}

// A plain page drawing the map's paths with the given fills, as large as
// the window; window.recolour(fills) sets other fills.
function plainPage(map, fills) {
  const paths = map.paths.map((d, i) => '<path d="' + d + '" fill="' + fills[i] + '" stroke="#555" stroke-width="0.6"/>').join('\n');
  return '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>plain</title>\n' +
    '<style>html,body{margin:0}svg{display:block;width:100%;height:auto;max-height:100vh}</style></head><body>\n' +
    '<svg viewBox="0 0 ' + map.box.join(' ') + '">\n' + paths + '\n</svg>\n<script>\n' +
    'window.recolour = function (f) { var p = document.querySelectorAll("path"); for (var i = 0; i < p.length; i++) p[i].setAttribute("fill", f[i]); };\n' +
    '</script></body></html>\n';
}

module.exports = { generatedAtlas, plainPage, random, ABSENT };
