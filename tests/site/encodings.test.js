// The hostile atlas (hostile.js) published by the program's builder in every
// encoding and pack mode: every page parses as JavaScript, no payload runs,
// and every hostile text reads back equal to its source (captions and units
// from the string table, the territory name from the code space's aliases,
// the page name from the start page's AtlasBase, its title and the unpacker's
// script element).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const vm = require('vm');
const { libPages } = require('./sitelib');
const { PAYLOADS, LABELS, MODES, writeHostileArchive, publishHostile, hostileSite, hostileModeFolder } = require('./hostile');

const siteTool = process.env.P3_SITE_TOOL || path.join(__dirname, '..', '..', 'build', 'tests', 'site', 'site_expect');
// The sites the browser stage publishes once (site.browser.sites, from the
// same archive with the same builder): when P3_SITE_SITES names them, the
// hostile site of each mode is read there instead of published again.
const sites = process.env.P3_SITE_SITES;

// The start page's own script, run against a document that records nothing.
function runStartScript(html) {
  const m = /<script>\r?\n([\s\S]*?)<\/script>/.exec(html);
  assert.ok(m, 'the start page has its script');
  const el = () => ({ dataset: {}, appendChild() {} });
  const ctx = { document: { documentElement: el(), head: el(), createElement: el }, encodeURIComponent };
  ctx.window = ctx;
  vm.createContext(ctx);
  vm.runInContext(m[1], ctx, { filename: 'index.htm' });
  return ctx;
}
const entities = (s) => s.replace(/&#(\d+);/g, (x, n) => String.fromCharCode(Number(n)))
  .replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&#39;/g, "'").replace(/&amp;/g, '&');

test('hostile texts in every encoding and pack mode stay in their strings and read back', () => {
  assert.ok(fs.existsSync(siteTool), siteTool + ' missing: build the target site_expect');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'p3hostile-'));
  try {
    const archive = writeHostileArchive(path.join(work, 'arch'));
    for (const m of MODES) {
      const what = 'encoding ' + m.encoding + ', pack ' + m.pack;
      const site = sites ? hostileSite(hostileModeFolder(sites, m))
        : publishHostile(siteTool, archive, path.join(work, 'e' + m.encoding + 'p' + m.pack), m.encoding, m.pack);
      assert.ok(fs.existsSync(site.index), what + ': ' + site.index + ' published');
      const read = (f) => new TextDecoder(LABELS[m.encoding]).decode(fs.readFileSync(f));
      // the start page: the page name in its script and its HTML
      const html = read(site.index);
      const start = runStartScript(html);
      assert.strictEqual(start.AtlasBase, site.base, what + ': AtlasBase');
      assert.strictEqual(start.__x, undefined, what + ': a payload ran in the start page');
      assert.strictEqual(entities(/<title>(.*)<\/title>/.exec(html)[1]), 'Атлас "мира"', what + ': title');
      if (m.pack) {
        const src = /<script language="javaScript" src="([^"]*)"/.exec(html)[1];
        assert.match(src, /^[\x21-\x7e]+$/, what + ': the unpacker\'s URL is ASCII');
        assert.strictEqual(decodeURIComponent(src), site.base + 'u.js', what + ': the unpacker\'s URL');
      }
      // every library and archive page parses, and they build the graph
      const ctx = { console };
      ctx.window = ctx;
      vm.createContext(ctx);
      if (m.pack) vm.runInContext(read(path.join(site.root, 'u.js')), ctx);
      for (const p of libPages()) vm.runInContext(read(path.join(site.root, p)), ctx, { filename: p });
      const names = fs.readdirSync(path.join(site.root, 'data')).sort();
      assert.ok(names.length >= 6, what + ': archive pages ' + names);
      let packed = 0;
      for (const n of names) {
        const text = read(path.join(site.root, 'data', n));
        assert.doesNotThrow(() => new vm.Script(text, { filename: n }), what + ': ' + n + ' parses');
        if (text.startsWith('UnpackArch(')) ++packed;
        ctx.K_CurPage = n;
        vm.runInContext(text, ctx, { filename: n });
      }
      if (m.pack === 1) assert.strictEqual(packed, names.length, what + ': every archive packed');
      assert.strictEqual(ctx.__x, undefined, what + ': a payload ran');
      assert.deepStrictEqual(Array.from(ctx.AtlasErrors), [], what);
      const snap = JSON.parse(JSON.stringify(ctx.AtlasSnapshot()));
      for (const k of ['caption', 'units'])
        assert.ok(snap.CA.includes(PAYLOADS[k]), what + ': the ' + k + ' reads back from the string table');
      assert.strictEqual(snap.objs.Regions.names[0], PAYLOADS.territory, what + ': the territory name');
      assert.strictEqual(snap.objs.TVD_VV.values.length, 5, what);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
