// Starts Debian's chromium and firefox-esr once for a whole run of browser
// tests (the browser stage of scripts/test, through scripts/with_browsers),
// waits until both answer, then runs the command given with their addresses
// in P3_CHROMIUM_WS and P3_FIREFOX_WS: launchBrowser() of browsers.js then
// opens a fresh browser context in them for each test instead of starting a
// browser. Both are closed when the command ends; its exit status is ours.
//   node browser_server.js <command> [arguments...]
'use strict';
const { spawn } = require('child_process');
const { startServers } = require('./browsers');

(async () => {
  const args = process.argv.slice(2);
  if (!args.length) {
    console.error('usage: browser_server.js <command> [arguments...]');
    process.exit(2);
  }
  const t0 = Date.now();
  let servers;
  try {
    servers = await startServers();
  } catch (e) {
    console.error('browser_server: the browsers did not start: ' + (e && e.stack ? e.stack : e));
    process.exit(1);
  }
  console.log('browser_server: chromium and firefox answer after ' + (Date.now() - t0) + ' ms');
  const child = spawn(args[0], args.slice(1), { stdio: 'inherit', env: Object.assign({}, process.env, servers.env) });
  const stop = (sig) => child.kill(sig);
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  const code = await new Promise((resolve) => {
    child.on('error', (e) => { console.error('browser_server: ' + e.message); resolve(127); });
    child.on('exit', (c, sig) => resolve(c === null ? 128 + (sig === 'SIGKILL' ? 9 : 15) : c));
  });
  await servers.close().catch((e) => console.error('browser_server: closing the browsers: ' + e));
  process.exit(code);
})();
