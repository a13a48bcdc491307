// Restores every packed text of cases.json with the filled-in u.js files and
// compares with the original texts; damaged packed texts must raise errors.
//   node u_js_test.js <work folder>
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const dir = process.argv[2];
const cases = JSON.parse(fs.readFileSync(path.join(dir, 'cases.json'), 'utf8'));
const unpack = {};
for (const u of ['basic', 'ext']) {
  const ctx = {};
  vm.createContext(ctx);
  vm.runInContext(fs.readFileSync(path.join(dir, 'u_' + u + '.js'), 'utf8'), ctx);
  unpack[u] = ctx.K_UnpackText;
  if (typeof unpack[u] !== 'function') throw new Error('u_' + u + '.js defines no K_UnpackText');
}

let failures = 0, checked = 0, damagedChecked = 0;
function fail(msg) {
  failures++;
  if (failures <= 20) console.error('FAIL: ' + msg);
}

for (const c of cases) {
  const t0 = Date.now();
  let got;
  try {
    got = unpack[c.u](c.packed);
  } catch (e) {
    fail(c.name + ': ' + e.message);
    continue;
  }
  const ms = Date.now() - t0;
  if (got !== c.text) {
    let i = 0;
    while (i < got.length && got[i] === c.text[i]) i++;
    fail(c.name + ': differs at ' + i + ' (length ' + got.length + ' against ' + c.text.length + ')');
  }
  checked++;
  if (c.text.length > 1000000)
    console.log(c.name + ': ' + c.text.length + ' characters from ' + c.packed.length + ' in ' + ms + ' ms');
  // Damaged forms: cut short, and with a character too many.
  if (c.packed.length > 1 && checked % 7 === 0) {
    for (const bad of [c.packed.slice(0, -1), c.packed + c.packed[0]]) {
      let threw = false;
      try {
        unpack[c.u](bad);
      } catch (e) {
        threw = true;
      }
      if (!threw) fail(c.name + ': a damaged form was accepted');
      damagedChecked++;
    }
  }
}
console.log(checked + ' packed texts restored, ' + damagedChecked + ' damaged forms rejected, ' + failures +
            ' failures');
process.exit(failures ? 1 : 0);
