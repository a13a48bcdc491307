// Debian's chromium (playwright-core) and firefox-esr (puppeteer-core over
// WebDriver BiDi) for the site's browser tests and the scale benchmark; no
// browser is ever downloaded. launchBrowser() gives a test a browser of its
// own: a fresh browser context in the chromium or firefox the run started
// once (startServers(); `node browsers.js <command>` runs a command beside
// them with P3_CHROMIUM_WS and P3_FIREFOX_WS set), else a browser started for
// it with a fresh profile that close() removes. until() polls a page
// function the same way in both drivers.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

const CHROMIUM = '/usr/bin/chromium';
const FIREFOX = '/usr/bin/firefox-esr';
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

// a loaded machine may take long to start a browser: minutes, not the 30 s default
const START_MS = 300000;

// { page, newPage(), cdp(page) (chromium only, else null), close() }
// opts.touch: a touch screen (a phone's: touch events, coarse pointer).
async function launchBrowser(which, viewport = { width: 1200, height: 800 }, opts = {}) {
  if (which !== 'chromium' && which !== 'firefox') throw new Error('browser: chromium or firefox');
  const touch = !!opts.touch;
  const shared = process.env[which === 'firefox' ? 'P3_FIREFOX_WS' : 'P3_CHROMIUM_WS'];
  if (which === 'chromium') {
    const { chromium } = require('playwright-core');
    const contextOptions = { viewport, hasTouch: touch, isMobile: touch };
    if (shared) {
      // a context of its own in the stage's chromium (a fresh profile in
      // memory); the tests that share it run one after another (RESOURCE_LOCK
      // site_chromium), so its page is the one chromium renders
      const browser = await chromium.connect(shared, { timeout: START_MS });
      const ctx = await browser.newContext(contextOptions);
      const page = await ctx.newPage();
      return {
        page,
        newPage: () => ctx.newPage(),
        cdp: (p) => ctx.newCDPSession(p),
        close: async () => { await ctx.close(); await browser.close(); },
      };
    }
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'p3-' + which + '-'));
    const ctx = await chromium.launchPersistentContext(profile, Object.assign({ executablePath: CHROMIUM, headless: true, args: FLAGS,
      timeout: START_MS }, contextOptions));
    const page = ctx.pages()[0] || (await ctx.newPage());
    return {
      page,
      newPage: () => ctx.newPage(),
      cdp: (p) => ctx.newCDPSession(p),
      close: async () => { await ctx.close(); fs.rmSync(profile, { recursive: true, force: true }); },
    };
  }
  const puppeteer = require('puppeteer-core');
  const defaultViewport = Object.assign({}, viewport, touch ? { hasTouch: true, isMobile: true } : {});
  if (shared) {
    // Firefox takes one WebDriver BiDi session at a time: the tests that
    // share it run one after another (RESOURCE_LOCK site_firefox), each
    // ending its session when it disconnects.
    const browser = await puppeteer.connect({ browserWSEndpoint: shared, protocol: 'webDriverBiDi', defaultViewport,
      protocolTimeout: START_MS });
    const ctx = await browser.createBrowserContext();
    const page = await ctx.newPage();
    return {
      page,
      newPage: () => ctx.newPage(),
      cdp: null,
      close: async () => { await ctx.close(); await browser.disconnect(); },
    };
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'p3-' + which + '-'));
  const browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX, timeout: START_MS,
    headless: true, userDataDir: profile, defaultViewport });
  const page = await browser.newPage();
  return {
    page,
    newPage: () => browser.newPage(),
    cdp: null,
    close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); },
  };
}

// Starts chromium and firefox for a run of tests and waits until both
// answer: { env: { P3_CHROMIUM_WS, P3_FIREFOX_WS }, close() }. Firefox's own
// session is ended at once (it takes one at a time), its process kept. A
// start costs a few CPU seconds of each browser; a test then pays for a
// context only.
async function startServers() {
  const { chromium } = require('playwright-core');
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'p3-firefox-'));
  const [chrome, fox] = await Promise.all([
    chromium.launchServer({ executablePath: CHROMIUM, headless: true, args: FLAGS, timeout: START_MS }),
    puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX, timeout: START_MS,
      headless: true, userDataDir: profile }),
  ]);
  const foxWs = fox.wsEndpoint();
  const foxProcess = fox.process();
  await fox.disconnect();
  return {
    env: { P3_CHROMIUM_WS: chrome.wsEndpoint(), P3_FIREFOX_WS: foxWs },
    close: async () => {
      const gone = new Promise((resolve) => {
        if (foxProcess.exitCode !== null || foxProcess.signalCode !== null) resolve();
        else foxProcess.once('exit', resolve);
      });
      foxProcess.kill('SIGTERM');
      await Promise.all([gone, chrome.close()]);
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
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

module.exports = { launchBrowser, startServers, until };

// node browsers.js <command> [arguments...] (the browser stage of
// scripts/test): starts chromium and firefox once, waits until they answer,
// runs the command with their addresses in P3_CHROMIUM_WS and P3_FIREFOX_WS,
// then closes them; the command's exit status is ours.
if (require.main === module) {
  const { spawn } = require('child_process');
  (async () => {
    const args = process.argv.slice(2);
    if (!args.length) {
      console.error('usage: node browsers.js <command> [arguments...]');
      process.exit(2);
    }
    const t0 = Date.now();
    let servers;
    try {
      servers = await startServers();
    } catch (e) {
      console.error('browsers: a browser did not start: ' + (e && e.stack ? e.stack : e));
      process.exit(1);
    }
    console.log('browsers: chromium and firefox answer after ' + (Date.now() - t0) + ' ms');
    const child = spawn(args[0], args.slice(1), { stdio: 'inherit', env: Object.assign({}, process.env, servers.env) });
    process.on('SIGINT', () => child.kill('SIGINT'));
    process.on('SIGTERM', () => child.kill('SIGTERM'));
    const code = await new Promise((resolve) => {
      child.on('error', (e) => { console.error('browsers: ' + e.message); resolve(127); });
      child.on('exit', (c, sig) => resolve(c === null ? 128 + (sig === 'SIGKILL' ? 9 : 15) : c));
    });
    await servers.close().catch((e) => console.error('browsers: closing them: ' + e));
    process.exit(code);
  })();
}
