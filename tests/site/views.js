// Every view of a published atlas open in a browser page: clicks every tree
// item (folders open or not) and every indicator of the cartogram groups
// the items show, waiting each time until what the click asked for is
// shown; the atlas must stay "ready" with AtlasErrors empty. Used by
// browser_test.js (the fixture and hostile atlases) and by
// tests/sample/views_check.js (the sample in every encoding and pack mode).
'use strict';
const assert = require('node:assert');

// Runs in the page: records the promise of every show the clicks start.
function watchShows() {
  if (window.__shows) return;
  window.__shows = [];
  const show = window.K_ShowByName;
  window.K_ShowByName = function () {
    const p = show.apply(this, arguments);
    window.__shows.push(p);
    return p;
  };
}

// Runs in the page: clicks the element, waits for the shows it started.
async function clickAndWait(sel) {
  const el = document.querySelector(sel);
  if (!el) return { missing: true };
  el.click();
  while (window.__shows.length) await window.__shows.shift();
  return { state: document.documentElement.dataset.atlas, errors: JSON.stringify(window.AtlasErrors) };
}

// skip: names of items not to click.
async function clickEverything(page, what, skip = []) {
  await page.evaluate(watchShows);
  const items = (await page.evaluate(() => Array.from(document.querySelectorAll('li.atlas-item[data-name]'),
    (li) => ({ name: li.dataset.name, group: li.classList.contains('atlas-kind5') })))).filter((it) => !skip.includes(it.name));
  assert.ok(items.length > 0, what + ': the tree has items');
  let clicks = 0;
  const check = (r, label) => {
    assert.ok(!r.missing, what + ': ' + label + ' is not in the page');
    assert.deepStrictEqual({ state: r.state, errors: r.errors }, { state: 'ready', errors: '[]' }, what + ': after ' + label);
  };
  const done = new Set();
  for (const it of items) {
    const sel = 'li.atlas-item[data-name="' + it.name + '"] > .atlas-tree-label';
    check(await page.evaluate(clickAndWait, sel), 'tree item ' + it.name);
    ++clicks;
    // the indicators the item shows (a cartogram group, or one inside a
    // window group), each once
    const inds = await page.evaluate(() => Array.from(document.querySelectorAll('li.atlas-indicator[data-name]'), (li) => li.dataset.name));
    if (it.group) assert.ok(inds.length > 0, what + ': group ' + it.name + ' lists its indicators');
    for (const n of inds) {
      if (done.has(n)) continue;
      done.add(n);
      check(await page.evaluate(clickAndWait, 'li.atlas-indicator[data-name="' + n + '"]'), 'indicator ' + n + ' of ' + it.name);
      const shown = await page.evaluate((x) => !!document.querySelector('.atlas-cart[data-name="' + x + '"]'), n);
      assert.ok(shown, what + ': indicator ' + n + ' shows its map');
      ++clicks;
    }
  }
  return clicks;
}

module.exports = { clickEverything };
