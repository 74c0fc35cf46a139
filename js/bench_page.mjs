// Page load to first result, in Debian's headless Chromium (by hand; not a
// test):
//
//   /usr/bin/node js/bench_page.mjs build/wasm/web [RUNS]
//
// Each run opens the staged page from file:// in a new tab and takes the
// page's own clock, which starts as the navigation does: when its load event
// ended and when the first result (the bundled example's exit status) was
// put into the page, and the frame after that, when it is on the screen.
// Beside it in the same browser, the reference: the same page with the
// module's scripts left out, so with no module to compile or call, and its
// load event.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { browser, startBrowser } from './test/browser.js';

const [webDir, runsText = '7'] = process.argv.slice(2);
const runs = Number(runsText);
if (webDir === undefined || !(runs >= 1)) {
  process.stderr.write('usage: node js/bench_page.mjs WEB_DIR [RUNS]\n');
  process.exit(2);
}
if (browser === undefined) {
  process.stderr.write('bench_page: chromium is missing: install Debian\'s chromium\n');
  process.exit(2);
}

const work = mkdtempSync(join(tmpdir(), 'pointside-bench-page-'));
// The reference page: the same file with no module script.
const bare = join(work, 'bare');
const page = resolve(webDir, 'index.html');
const html = readFileSync(page, 'utf8');
const scripts = ['<script src="pointside_web.js"></script>\n', '<script src="pointside_calls.js"></script>\n'];
if (!scripts.every((script) => html.includes(script))) {
  process.stderr.write(`bench_page: ${page} does not load the module as this script expects\n`);
  process.exit(2);
}
writeFileSync(`${bare}.html`, scripts.reduce((text, script) => text.replace(script, ''), html));

// Set before any script of the page runs: the page's clock when the exit
// status first holds text, and at the frame after it.
const watch = `window.firstResult = new Promise((resolve) => {
  new MutationObserver((records, observer) => {
    const status = document.getElementById('status');
    if (status === null || status.textContent === '') return;
    observer.disconnect();
    const set = performance.now();
    requestAnimationFrame(() => resolve({ set, frame: performance.now() }));
  }).observe(document, { subtree: true, childList: true, characterData: true });
});`;
const loaded = `new Promise((resolve) => {
  const done = () => setTimeout(() => resolve(performance.getEntriesByType('navigation')[0].loadEventEnd));
  if (document.readyState === 'complete') done(); else addEventListener('load', done);
})`;

const { child, send } = startBrowser(join(work, 'profile'));
const exited = new Promise((done) => { child.on('exit', done); });

async function open(url, expression) {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const evaluate = async (text) => (await send('Runtime.evaluate',
    { expression: text, returnByValue: true, awaitPromise: true }, sessionId)).result.value;
  await send('Page.enable', {}, sessionId);
  await send('Page.addScriptToEvaluateOnNewDocument', { source: watch }, sessionId);
  await send('Page.navigate', { url }, sessionId);
  while ((await evaluate('location.href')) !== url) await new Promise((done) => { setTimeout(done, 5); });
  const value = await evaluate(expression);
  await send('Target.closeTarget', { targetId });
  return value;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
const figures = { bareLoad: [], load: [], set: [], frame: [] };
try {
  for (let run = 0; run < runs; run += 1) {
    figures.bareLoad.push(await open(pathToFileURL(`${bare}.html`).href, loaded));
    const url = pathToFileURL(page).href;
    const [load, first] = await open(url, `Promise.all([${loaded}, window.firstResult])`);
    figures.load.push(load);
    figures.set.push(first.set);
    figures.frame.push(first.frame);
  }
} finally {
  await send('Browser.close').catch(() => child.kill());
  await exited;
  rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
const line = (name, values) => console.log(`${name}: median ${ms(median(values))} (${values.map((v) => v.toFixed(1))
  .join(', ')})`);
console.log(`page load to first result, ${runs} runs, each in a new tab of one headless Chromium:`);
line('reference, the page without the module: load event', figures.bareLoad);
line('the page: load event', figures.load);
line('the page: first result in the page', figures.set);
line('the page: first result on the screen (the frame after)', figures.frame);
