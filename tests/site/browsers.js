// Debian's chromium (playwright-core) and firefox-esr (puppeteer-core over
// WebDriver BiDi) for the site's browser tests and the scale benchmark, each
// with a fresh profile that close() removes; no browser is ever downloaded.
// until() polls a page function the same way in both drivers.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

// { page, newPage(), cdp(page) (chromium only, else null), close() }
// opts.touch: a touch screen (a phone's: touch events, coarse pointer).
async function launchBrowser(which, viewport = { width: 1200, height: 800 }, opts = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'p3-' + which + '-'));
  if (which === 'chromium') {
    const { chromium } = require('playwright-core');
    const ctx = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, viewport,
      hasTouch: !!opts.touch, isMobile: !!opts.touch, timeout: 300000 });
    const page = ctx.pages()[0] || (await ctx.newPage());
    return {
      page,
      newPage: () => ctx.newPage(),
      cdp: (p) => ctx.newCDPSession(p),
      close: async () => { await ctx.close(); fs.rmSync(profile, { recursive: true, force: true }); },
    };
  }
  if (which === 'firefox') {
    const puppeteer = require('puppeteer-core');
    // a loaded machine may take long to start a browser: minutes, not the 30 s default
    const browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', executablePath: '/usr/bin/firefox-esr', timeout: 300000,
      headless: true, userDataDir: profile, defaultViewport: Object.assign({}, viewport, opts.touch ? { hasTouch: true, isMobile: true } : {}) });
    const page = await browser.newPage();
    return {
      page,
      newPage: () => browser.newPage(),
      cdp: null,
      close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); },
    };
  }
  throw new Error('browser: chromium or firefox');
}

// Waits until fn(arg) is true in the page; answers the milliseconds waited.
async function until(page, what, fn, arg, ms = 15000) {
  const t0 = Date.now();
  for (;;) {
    if (await page.evaluate(fn, arg)) return Date.now() - t0;
    if (Date.now() - t0 > ms) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

module.exports = { launchBrowser, until };
