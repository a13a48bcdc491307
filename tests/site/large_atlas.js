// A large atlas as the program publishes it: writes the input files of
// p3r Run=data/sample/build.spl for a generated world of many territories
// (a code space "World" and a map description "World" as text archives, the
// map layer file, the level-marked table and its settings) and the program
// ini that names them. Used by publish_sites.sh (the reader tests) and by
// scale_bench.js.
//   node large_atlas.js <folder> <installed p3r.ini> [territories] [indicators] [seed]
'use strict';
const fs = require('fs');
const path = require('path');
const { random } = require('./generated_atlas');

const NO_DATA = 'нет данных';
const W = 1000, H = 600;

// Windows-1251: ASCII, А..я, Ё, ё and the dash the texts use.
function cp1251(text) {
  const out = Buffer.alloc(text.length);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) out[i] = c;
    else if (c >= 0x410 && c <= 0x44f) out[i] = c - 0x410 + 0xc0;
    else if (c === 0x401) out[i] = 0xa8;
    else if (c === 0x451) out[i] = 0xb8;
    else if (c === 0x2014) out[i] = 0x97;
    else throw new Error('no Windows-1251 byte for U+' + c.toString(16));
  }
  return out;
}

// One jagged hexagon per territory on a grid filling the map.
function paths(n, rnd) {
  const cols = Math.ceil(Math.sqrt((n * W) / H)), rows = Math.ceil(n / cols), cw = W / cols, ch = H / rows, out = [];
  const r = (v) => Math.round(v * 10) / 10;
  for (let i = 0; i < n; i++) {
    const cx = (i % cols + 0.5 + (Math.floor(i / cols) % 2 ? 0.25 : -0.25)) * cw, cy = (Math.floor(i / cols) + 0.5) * ch;
    let d = '';
    for (let k = 0; k < 18; k++) {
      const a = (k / 18) * 2 * Math.PI, j = 0.38 + 0.1 * rnd();
      d += (k ? 'L' : 'M') + r(cx + Math.cos(a) * cw * j) + ',' + r(cy + Math.sin(a) * ch * j);
    }
    out.push(d + 'Z');
  }
  return out;
}

const ind = (n) => ' '.repeat(n);
function strArray(tag, values, depth) {
  return `${ind(depth)}<${tag} TypeName=String ElemCount=${values.length}>\n` +
    values.map((v, i) => `${ind(depth + 2)}<[${i}] Value="${v}" />\n`).join('') + `${ind(depth)}</${tag}>\n`;
}
function vector(typeName, cssRef, values, depth) {
  return `${ind(depth)}<[0] CSS=${cssRef}><D TypeName=${typeName} ElemCount=${values.length}>\n` +
    values.map((v, i) => `${ind(depth + 4)}<[${i}] Value=${v} />\n`).join('') + `${ind(depth + 2)}</D>\n${ind(depth)}</[0]>\n`;
}
const archive = (body) => cp1251(('<sdml>\n' + body + '</sdml>\n').replace(/\n/g, '\r\n'));

// Writes the files; answers { ini, table, settings, names, values, order }:
// values[k][e] is indicator k of element e (null: no data), order[i] the
// element of map object i.
function writeLargeAtlas(dir, installedIni, N, M, seed) {
  const rnd = random(seed);
  fs.mkdirSync(path.join(dir, 'maps'), { recursive: true });
  const codes = Array.from({ length: N }, (_, i) => String(i + 1).padStart(5, '0'));
  const names = codes.map((_, i) => 'Территория ' + (i + 1));
  // map object i shows element order[i]
  const order = codes.map((_, i) => i);
  for (let i = N - 1; i > 0; i--) { const j = Math.floor(rnd() * (i + 1)); [order[i], order[j]] = [order[j], order[i]]; }
  const ps = paths(N, rnd);
  fs.writeFileSync(path.join(dir, 'maps', 'large.txt'), `{box:[${W},${H}],paths:[\n` + ps.map((d) => JSON.stringify(d)).join(',\n') + ']}\n');
  fs.writeFileSync(path.join(dir, 'large-cs.sdt'), archive(
    '  <DCSpace DEF=$1 Name=World Aliase=World Flags=$900001 ImgInd=15\n     TypeName=TK_DCSpace ElemCount=1>\n    <[0]>\n' +
    strArray('DCSCodes', codes, 6) + strArray('DCSNames', names, 6) + strArray('DCSTexts', codes.map((c) => 'T' + c), 6) +
    '    </[0]>\n    <Node DEF=$1 Name=SubSpaces Aliase=Подпространства Flags=$A00001 ImgInd=30>\n' +
    '      <DCSSpace DEF=$1 Name=World Aliase=World Flags=$900001 RefInd=1 ImgInd=16\n         VFlags0=$BFFF TypeName=TK_DVector ElemCount=1>\n' +
    vector('Integer', '""', codes.map((_, i) => i), 8) +
    '        <Node DEF=$1 Name=Vectors Aliase=Вектора Flags=$E00001 ImgInd=30 UEFlags0=$80000001></Node Vectors>\n' +
    '      </DCSSpace World>\n' +
    '      <DCSSpace DEF=$1 Name=MapObjs Aliase="Объекты карты" Flags=$900001 ImgInd=16\n         TypeName=TK_DVector ElemCount=1>\n' +
    vector('Integer', '""', order, 8) + '      </DCSSpace MapObjs>\n    </Node SubSpaces>\n' +
    '    <DSSTable DEF=$1 Name=Aliases Aliase=Названия Flags=$A00001 ImgInd=31\n       TypeName=TK_DSSTable ElemCount=1>\n' +
    '      <[0] CSS=:1:L@:\\World\\SubSpaces\\World ElemType=String />\n    </DSSTable Aliases>\n  </DCSpace World>\n'));
  const mapCSS = ':5:CA:\\DCSpaces\\World\\SubSpaces\\MapObjs';
  const box = (pre, text, pairs) => `${pre}Text="${text}" ` + pairs.map(([u, v], k) => `${pre}U${k + 1}=${u} ${pre}V${k + 1}=${v}`).join(' ');
  fs.writeFileSync(path.join(dir, 'large-map.sdt'), archive(
    '  <QzMapDescr Name=World Aliase=World ImgInd=74 TypeName=TK_QzMapDescr ElemCount=1>\n' +
    '    <[0] Caption="Карта" MapComp=:1:L@:\\World\\Map Rsrv8=0 Params=:2:L@:\\World\\Params\n' +
    `       CurPatInd=0><Views TypeName=TK_QzMapView ElemCount=1\n         Width=${W} Height=${H + 210}\n` +
    `         ${box('Title', 'Карта', [[0, 0], [0, 0], [1, 100], [0, 28]])}\n` +
    `         ${box('Leg', 'Легенда', [[0, 8], [0, H + 30], [0, W - 16], [0, 180]])}\n` +
    `         GroupName=Territories\n         ${box('Group', 'Территории', [[0, 0], [0, 28], [0, W], [0, H]])}\n` +
    '         LayerFile=large.txt ImageFile="" ParamList="Stroke=#FFFFFF" />\n    </[0]>\n' +
    '    <QzMLDColorFill Name=Fill Aliase="Заливка" ImgInd=75 TypeName=TK_QzMLDColorFill ElemCount=1>\n' +
    '      <[0] CartLayerType=TK_QzCartLayer1 LegBlockInd=0 Rsrv12=0 Rsrv16=0\n' +
    '         HintTexts=:3:L@:\\World\\Fill\\Hints Colors=:4:L@:\\World\\Fill\\Colors><DataCorrs\n' +
    '           TypeName=TK_QzMLDataCorr ElemCount=1 Caption="" Rsrv4=0 Corr="" />\n      </[0]>\n' +
    '      <DVector Name=Colors Aliase="Цвета" RefInd=4 ImgInd=40 TypeName=TK_DSSVector ElemCount=1>\n' +
    vector('Color', mapCSS, order.map(() => '$C0C0C0'), 8) + '      </DVector Colors>\n' +
    '      <DVector Name=Hints Aliase="Подсказки" RefInd=3 ImgInd=40 TypeName=TK_DSSVector ElemCount=1>\n' +
    vector('String', mapCSS, order.map((e) => '"' + names[e] + '"'), 8) + '      </DVector Hints>\n' +
    '    </QzMLDColorFill Fill>\n    <Node Name=Map Aliase="Карта" RefInd=1 ImgInd=30></Node Map>\n' +
    '    <TK_QzMapParams Name=Params Aliase="Параметры карты" RefInd=2 ImgInd=14 ElemCount=1>\n' +
    '      <[0] Caption="Параметры карты" CurName=Карта Rsrv8=0><LegBlocks ElemCount=-1 />\n      </[0]>\n' +
    '    </TK_QzMapParams Params>\n  </QzMapDescr World>\n'));
  // the table: a folder with one group of M indicators, 3% of the cells without data
  const values = [], rows = [['#LevelType', '#ID', '#Caption', '#LCaption', '#Params', '#Units'].concat(codes)];
  const blank = codes.map(() => '');
  rows.push(['L0', 'Large', 'Большой атлас', 'Большой атлас: сгенерированные данные', 'Atlas', ''].concat(blank));
  // a folder holding the group of every indicator
  rows.push(['L1', 'Sect', 'Разделы', 'Разделы', '', ''].concat(blank));
  rows.push(['L2', 'All', 'Все показатели', 'Показатели территорий', '', ''].concat(blank));
  const settings = ['[Common]', '#DCSpace=World', '#MapDescription=World', '#SpecValInfo="' + NO_DATA + '=1"', '#AbsDataSpecInd=1',
    '#VTreeWinID=Tree', '#MapGroupWinID=Maps', '#MapWinID=Map', '#HeaderWinID=Head', '#DiagramWinID=Chart', '#TableWinID=Table',
    '#TabSideheadCaption=Территория', '#ScaleLength=5', '#AutoScaleType=0', '', '[Atlas]', '#Publicate=index.htm',
    '#SourceLine=Источник: сгенерированные данные', '', '[ColorSets]', 'Blues=#DEEBF7,#08519C', 'Greens=#E5F5E0,#006D2C', ''];
  // the last of several indicators: shares between 0 and 1 with three
  // decimals, finer than the scale's precision (none given: 0)
  for (let k = 0; k < M; k++) {
    const fine = M > 1 && k === M - 1, scale = Math.pow(10, 1 + (k % 6));
    const v = codes.map(() => (rnd() < 0.03 ? null : fine ? (1 + Math.floor(rnd() * 998)) / 1000 : Math.round(scale * Math.exp(2 * rnd()) * 100) / 100));
    values.push(v);
    rows.push(['D', 'I' + k, 'Показатель ' + (k + 1), 'Показатель ' + (k + 1) + ', ед.', 'I' + k, 'ед.']
      .concat(v.map((x) => (x === null ? NO_DATA : String(x)))));
    settings.push('[I' + k + ']', '#LegendHeader=Показатель ' + (k + 1), '#ValuesPrecision=' + (fine ? 3 : 2), '#ScaleColors=' + (k % 2 ? 'Greens' : 'Blues'), '');
  }
  const table = path.join(dir, 'large.csv'), ini = path.join(dir, 'large.ini'), prog = path.join(dir, 'p3r.ini');
  fs.writeFileSync(table, cp1251(rows.map((r) => r.join(';')).join('\r\n') + '\r\n'));
  fs.writeFileSync(ini, cp1251(settings.join('\r\n') + '\r\n'));
  // the program ini: the installed one with this world's code space, map
  // description and map folder
  const text = fs.readFileSync(installedIni, 'latin1')
    .replace(/^IniDCSpaces=.*$/m, 'IniDCSpaces=' + path.join(dir, 'large-cs.sdt'))
    .replace(/^MapDescriptions=.*$/m, 'MapDescriptions=' + path.join(dir, 'large-map.sdt'))
    .replace(/^Maps=.*$/m, 'Maps=' + path.join(dir, 'maps') + '/');
  fs.writeFileSync(prog, text, 'latin1');
  return { ini: prog, table, settings: ini, names, values, order, paths: ps, box: [W, H] };
}

module.exports = { writeLargeAtlas, NO_DATA };

if (require.main === module) {
  const [dir, installed, n, m, seed] = process.argv.slice(2);
  const r = writeLargeAtlas(path.resolve(dir), installed, Number(n || 5000), Number(m || 8), Number(seed || 5));
  // what the reader tests check the published atlas against
  fs.writeFileSync(path.join(path.resolve(dir), 'values.json'), JSON.stringify({ values: r.values, order: r.order }));
  console.log(JSON.stringify({ ini: r.ini, table: r.table, settings: r.settings }));
}
