// Helpers of the site tests: paths, the library pages passed through the
// builder's line filter, and a vm context that runs them as the browser does.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const root = path.resolve(__dirname, '..', '..');
const siteDir = path.join(root, 'data', 'site');
const libDir = path.join(siteDir, 'lib');
const fixturesDir = path.join(root, 'tests', 'fixtures', 'site');

// The builder's line filter for library pages: lines are trimmed; the empty
// line and "//" go, lines beginning "// " or "N_AMP2(" go, and blocks from a
// line beginning "/*" (or "//##Begin") to a line that is just "*/" (or
// "//##End") go whole.
function filterLibLines(lines) {
  const out = [];
  let end = null;
  for (const raw of lines) {
    const t = raw.trim();
    if (end !== null) {
      if (t === end) end = null;
      continue;
    }
    if (t.startsWith('/*')) { end = '*/'; continue; }
    if (t.startsWith('//##Begin')) { end = '//##End'; continue; }
    if (t === '' || t === '//' || t.startsWith('// ') || t.startsWith('N_AMP2(')) continue;
    out.push(t);
  }
  return out;
}

function libPages() {
  return fs.readdirSync(libDir).filter((f) => /^K_ALib\d+\.htm$/.test(f))
    .sort((a, b) => Number(a.match(/\d+/)[0]) - Number(b.match(/\d+/)[0]));
}

function filteredLib(name) {
  return filterLibLines(fs.readFileSync(path.join(libDir, name), 'latin1').split(/\r?\n/)).join('\r\n');
}

// A context holding the filtered library pages, without a document.
function libContext() {
  const ctx = { console };
  ctx.window = ctx;
  vm.createContext(ctx);
  for (const p of libPages()) vm.runInContext(filteredLib(p), ctx, { filename: p });
  return ctx;
}

module.exports = { root, siteDir, libDir, fixturesDir, filterLibLines, libPages, filteredLib, libContext };
