// The package's calls: what they take, what they refuse and what they give.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { loadPackage, packageDir, sourceDir } from './package.js';

const utf8 = new TextEncoder();
const text = (bytes) => Buffer.from(bytes).toString('latin1');
const POLYGON = utf8.encode('0 -1 0 1');
const ORIGINAL = utf8.encode('0 0 1 0');

test('the bundled example and a missing file', async () => {
  const pointside = await loadPackage();
  const done = pointside.compute(POLYGON, ORIGINAL);
  assert.deepEqual({ ...done, result: text(done.result), report: text(done.report) }, {
    status: 0, address: 0, resultState: 'written', result: '1.000 -1.000\r\n', report: '', errorClass: '',
    message: '',
  });
  const missing = pointside.compute(null, ORIGINAL);
  assert.deepEqual({ ...missing, result: text(missing.result), report: text(missing.report) }, {
    status: 1, address: 0x00010003, resultState: 'untouched', result: '',
    report: 'Exception EInOutError in module pointside at 00010003.\r\nFile not found.\r\n\r\n',
    errorClass: 'EInOutError', message: 'File not found',
  });
  for (const outcome of [done, missing]) {
    assert.ok(Object.isFrozen(outcome));
    assert.ok(outcome.result instanceof Uint8Array && outcome.report instanceof Uint8Array);
  }
});

test('an empty file is not a missing one: its numbers read as zeros', async () => {
  const pointside = await loadPackage();
  assert.equal(text(pointside.compute(POLYGON, new Uint8Array(0)).result), '0.000 0.000\r\n');
  assert.equal(pointside.compute(POLYGON, null).message, 'File not found');
});

test('the audit: the verdict and the texts beside the exact ones', async () => {
  const pointside = await loadPackage();
  const audit = (polygon, original) => pointside.audit(polygon && utf8.encode(polygon), original && utf8.encode(original));
  // Both points lie exactly on the line y = 3x, but the run's arithmetic
  // puts the second one left of it.
  assert.deepEqual(audit('0.2 0.6 0.3 0.9', '0 0 0.1 0.3'),
    { verdict: 'side', side1: '0.000', side2: '-0.000', exact1: '0.000', exact2: '0.000' });
  assert.deepEqual(audit('0 -1 0 1', '0 0 1 0'),
    { verdict: 'same', side1: '1.000', side2: '-1.000', exact1: '1.000', exact2: '-1.000' });
  assert.deepEqual(audit(null, '0 0 1 0'), { verdict: 'failed', side1: '-', side2: '-', exact1: '-', exact2: '-' });
  assert.equal(audit('1e30000 0 0 0', '0 0 1 0').exact1, '?');
  assert.ok(Object.isFrozen(audit('0 -1 0 1', '0 0 1 0')));
  assert.throws(() => pointside.audit('0 -1 0 1', ORIGINAL), { name: 'TypeError', message: /encode the text first/ });
  assert.throws(() => pointside.audit(POLYGON, undefined), { name: 'TypeError', message: /^original must/ });
});

test('the picture is the one the native program draws', async () => {
  const pointside = await loadPackage();
  const example = join(sourceDir, 'examples', 'audit');
  const svg = pointside.svg(readFileSync(join(example, 'polygon.sol')), readFileSync(join(example, 'original.sol')));
  assert.equal(svg, readFileSync(join(example, 'side.svg'), 'utf8'));
  assert.match(pointside.svg(null, ORIGINAL), /The run failed; its report:/);
  assert.throws(() => pointside.svg('0 -1 0 1', ORIGINAL), { name: 'TypeError', message: /encode the text first/ });
});

test('inputs other than a Uint8Array or null are refused with a TypeError', async () => {
  const pointside = await loadPackage();
  const refused = [['0 -1 0 1', /not string \(encode the text first/], [undefined, /not undefined$/],
    [42, /not number$/], [[48, 32, 48], /not Array$/], [POLYGON.buffer, /not ArrayBuffer$/],
    [new DataView(POLYGON.buffer), /not DataView$/], [new Uint16Array(4), /not Uint16Array$/]];
  for (const [value, words] of refused) {
    assert.throws(() => pointside.compute(value, ORIGINAL), { name: 'TypeError', message: /^polygon must be a Uint8Array or null/ });
    assert.throws(() => pointside.compute(POLYGON, value), { name: 'TypeError', message: words });
    assert.throws(() => pointside.compute(POLYGON, value), { message: /^original must/ });
  }
});

test('any Uint8Array view: a Buffer, a part of a larger buffer', async () => {
  const pointside = await loadPackage();
  const larger = utf8.encode('9 9 9 9 0 -1 0 1 9 9');
  const part = larger.subarray(8, 16);
  assert.equal(text(pointside.compute(part, Buffer.from('0 0 1 0')).result), '1.000 -1.000\r\n');
});

test('a large input grows the memory, and the calls after it still agree', async () => {
  const pointside = await loadPackage();
  const blanks = new Uint8Array(8 << 20).fill(0x20);
  const large = new Uint8Array(blanks.length + POLYGON.length);
  large.set(blanks);
  large.set(POLYGON, blanks.length);
  const first = pointside.compute(POLYGON, ORIGINAL);
  assert.equal(text(pointside.compute(large, ORIGINAL).result), '1.000 -1.000\r\n');
  assert.equal(text(pointside.compute(utf8.encode('1 1 0 0'), ORIGINAL).result), '-1.000 0.000\r\n');
  // An earlier outcome is a copy: later calls leave it as it was.
  assert.equal(text(first.result), '1.000 -1.000\r\n');
});

test('inputs larger than the module\'s memory can hold are refused with a RangeError', async () => {
  const pointside = await loadPackage();
  // Never written to: the system gives its pages only when they are touched.
  const huge = new Uint8Array(2 ** 31);
  assert.throws(() => pointside.compute(huge, ORIGINAL), { name: 'RangeError', message: /do not fit/ });
  assert.equal(text(pointside.compute(POLYGON, ORIGINAL).result), '1.000 -1.000\r\n');
});

test('version, instances of their own, and the module\'s bytes from the caller', async () => {
  const { version } = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
  const handlers = ['uncaughtException', 'unhandledRejection'].map((name) => process.listenerCount(name));
  const { load } = await import(pathToFileURL(join(packageDir, 'index.js')).href);
  const one = await load();
  const two = await load({ wasm: readFileSync(join(packageDir, 'pointside.wasm')) });
  assert.equal(one.version, version);
  assert.equal(two.version, process.env.POINTSIDE_VERSION ?? version);
  assert.notEqual(one.compute, two.compute);
  assert.ok(Object.isFrozen(one));
  assert.equal(text(two.compute(POLYGON, ORIGINAL).result), '1.000 -1.000\r\n');
  // Loading installs nothing in the host's process.
  assert.deepEqual(['uncaughtException', 'unhandledRejection'].map((name) => process.listenerCount(name)), handlers);
  await assert.rejects(load({ wasm: new Uint8Array([0, 97, 115, 109]) }));
});
