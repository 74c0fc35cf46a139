// The page in a real browser: Debian's headless Chromium opens the staged
// page from file://, through the DevTools protocol on a pipe, with a case in
// its address or none, types into a field, and the test reads the shown
// outcome and compares it with the module's own for the same bytes; and
// takes screenshots of its pictures, which page_picture.py reads.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { browser, startBrowser } from './browser.js';
import { loadPackage, packageDir, sourceDir } from './package.js';

const webDir = join(packageDir, '..', 'web');
const skip = browser === undefined ? 'chromium is missing: install Debian\'s chromium to test the page' : false;

async function openPage(send, fragment) {
  const url = `${pathToFileURL(join(webDir, 'index.html')).href}${fragment}`;
  const { targetId } = await send('Target.createTarget', { url });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const evaluate = async (expression) => (await send('Runtime.evaluate',
    { expression, returnByValue: true, awaitPromise: true }, sessionId)).result.value;
  // The module loads once the page has: its version shows then.
  for (let tries = 0; tries < 200 && !(await evaluate('document.getElementById("version").textContent')); tries += 1) {
    await new Promise((resolve) => { setTimeout(resolve, 50); });
  }
  return { sessionId, evaluate };
}

// The page's way of showing bytes: CR as \r, LF as \n and a line break,
// other control bytes as \xHH.
function visible(bytes) {
  return [...bytes].map((byte) => (byte === 13 ? '\\r' : byte === 10 ? '\\n\n' : byte === 92 ? '\\\\'
    : byte < 32 || byte >= 127 ? `\\x${byte.toString(16).padStart(2, '0')}` : String.fromCharCode(byte))).join('');
}

function expected(pointside, polygon, original) {
  const outcome = pointside.compute(polygon, original);
  const audit = pointside.audit(polygon, original);
  return { status: String(outcome.status), result: visible(outcome.result),
    report: outcome.status === 0 ? '(none)' : visible(outcome.report), version: pointside.version,
    verdict: audit.verdict,
    exact: `P1: run ${audit.side1}, exact ${audit.exact1}\nP2: run ${audit.side2}, exact ${audit.exact2}` };
}

async function read(page) {
  return JSON.parse(await page.evaluate(`JSON.stringify(Object.fromEntries(
    ['status', 'result', 'report', 'version', 'verdict', 'exact']
    .map((id) => [id, document.getElementById(id).textContent])))`));
}

// A browser for one test, with a folder of its own for the profile and
// whatever else the test keeps, both gone when the test ends.
function browserFor(t) {
  const work = mkdtempSync(join(tmpdir(), 'pointside-page-'));
  const { child, send } = startBrowser(join(work, 'profile'));
  const exited = new Promise((resolve) => { child.on('exit', resolve); });
  t.after(async () => {
    // Closed through the protocol, the browser ends its helper processes
    // too; they may still write to the profile for a moment.
    await send('Browser.close').catch(() => child.kill());
    await exited;
    rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });
  return { send, work };
}

// Types a file's text into its field, in place of what it held.
async function type(send, page, name, text) {
  await page.evaluate(`(() => { const area = document.getElementById("${name}"); area.focus(); area.select(); })()`);
  await send('Input.insertText', { text }, page.sessionId);
}

test('the page from file:// shows the module\'s outcome of the case it is given or typed', { skip }, async (t) => {
  const pointside = await loadPackage();
  const { send } = browserFor(t);
  const utf8 = new TextEncoder();
  const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

  // No case in the address: the bundled example.
  let page = await openPage(send, '');
  assert.deepEqual(await read(page), expected(pointside, utf8.encode('0 -1 0 1'), utf8.encode('0 0 1 0')));
  assert.equal((await read(page)).result, '1.000 -1.000\\r\\n\n');

  // A case in the address, bytes exact: a tab, CR LF and an end-of-file
  // byte; and one whose original.sol does not exist.
  page = await openPage(send, '#polygon=0%09-1%0D%0A0%201%1A9&original=0%200%201%200');
  assert.deepEqual(await read(page), expected(pointside, bytes('0\t-1\r\n0 1\x1a9'), utf8.encode('0 0 1 0')));
  page = await openPage(send, '#polygon=0%20-1%200%201');
  const failed = await read(page);
  assert.deepEqual(failed, expected(pointside, utf8.encode('0 -1 0 1'), null));
  assert.equal(failed.status, '1');

  // Typed: a case whose points lie exactly on the line, where the run puts
  // one left of it, and the address then holds it.
  page = await openPage(send, '#polygon=1%201%201%201&original=0%200%200.1%200.3');
  await type(send, page, 'polygon', '0.2 0.6 0.3 0.9');
  const typed = await read(page);
  assert.deepEqual(typed, expected(pointside, utf8.encode('0.2 0.6 0.3 0.9'), utf8.encode('0 0 0.1 0.3')));
  assert.equal(typed.verdict, 'side');
  assert.equal(typed.exact, 'P1: run 0.000, exact 0.000\nP2: run -0.000, exact 0.000');
  // The picture of the typed case, its second point ringed as on the line.
  assert.equal(await page.evaluate('document.querySelectorAll("#picture svg circle[id]").length'), 4);
  assert.match(await page.evaluate('document.getElementById("picture").textContent'), /exactly on the line/);
  assert.equal(await page.evaluate('location.hash'), '#polygon=0.2%200.6%200.3%200.9&original=0%200%200.1%200.3');
});

// The picture as the browser shows it: a screenshot of its box, the SVG the
// page holds and where the browser put the box and each dot, for
// page_picture.py to read.
async function capturePicture(send, page, work, name, drawn) {
  const layout = JSON.parse(await page.evaluate(`(() => {
    const svg = document.querySelector('#picture svg');
    if (svg === null) return 'null';
    const box = svg.getBoundingClientRect();
    const dots = {};
    for (const circle of svg.querySelectorAll('circle[id]')) {
      const r = circle.getBoundingClientRect();
      dots[circle.id] = { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }
    return JSON.stringify({ svg: new XMLSerializer().serializeToString(svg), scrollX, scrollY, dots,
      box: { left: box.left, top: box.top, width: box.width, height: box.height } });
  })()`));
  assert.notEqual(layout, null, `${name}: the page shows no picture`);
  const { box } = layout;
  const { data } = await send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true,
    clip: { x: box.left + layout.scrollX, y: box.top + layout.scrollY, width: box.width, height: box.height, scale: 1 },
  }, page.sessionId);
  const svg = join(work, `${name}.svg`);
  const png = join(work, `${name}.png`);
  writeFileSync(svg, layout.svg);
  writeFileSync(png, Buffer.from(data, 'base64'));
  // The box and the dots in the screenshot's own pixels.
  const dots = Object.fromEntries(Object.entries(layout.dots).map(([id, { x, y }]) => [id, { x: x - box.left,
    y: y - box.top }]));
  return { name, svg, png, drawn, dots, box: { width: box.width, height: box.height } };
}

const python = '/usr/bin/python3';
const colourSkip = skip || (existsSync(python) ? false : `${python} is missing: install Debian's python3 to read the screenshots`);

test('the page\'s picture shows each dot in its colour on the tint of its side', { skip: colourSkip }, async (t) => {
  const { send, work } = browserFor(t);
  const cases = [];
  // The bundled example: P1 right of A->B, P2 left of it.
  let page = await openPage(send, '');
  cases.push(await capturePicture(send, page, work, 'example', ['right', 'left']));
  // The typed case whose points lie exactly on the line.
  page = await openPage(send, '#polygon=1%201%201%201&original=0%200%200.1%200.3');
  await type(send, page, 'polygon', '0.2 0.6 0.3 0.9');
  assert.equal(await page.evaluate('document.getElementById("verdict").textContent'), 'side');
  cases.push(await capturePicture(send, page, work, 'side', ['on', 'on']));
  const list = join(work, 'cases.json');
  writeFileSync(list, JSON.stringify(cases));
  const read = spawnSync(python, [join(sourceDir, 'js', 'test', 'page_picture.py'), list], { encoding: 'utf8' });
  assert.equal(read.status, 0, `${read.stdout}${read.stderr}`);
  assert.match(read.stdout, /2 screenshots read, 0 failures/);
});
