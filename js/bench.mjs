// Figures for the WebAssembly module, beside the native library in the same
// run (by hand; not a test):
//
//   /usr/bin/node js/bench.mjs build/wasm/npm build/default/tests/outcome_dump build/soft/tests/outcome_dump
//
// Calls a second on the bundled example: the module under Node, then each
// native library named (its outcome_dump --calls); and the module's size,
// raw and gzipped.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const [packageDir, ...natives] = process.argv.slice(2);
if (packageDir === undefined) {
  process.stderr.write('usage: node js/bench.mjs NPM_DIR [OUTCOME_DUMP...]\n');
  process.exit(2);
}
const { load } = await import(pathToFileURL(join(resolve(packageDir), 'index.js')).href);
const pointside = await load();
const polygon = new TextEncoder().encode('0 -1 0 1');
const original = new TextEncoder().encode('0 0 1 0');
const calls = 200000;
for (let i = 0; i < 20000; i += 1) pointside.compute(polygon, original);
const start = process.hrtime.bigint();
for (let i = 0; i < calls; i += 1) pointside.compute(polygon, original);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const wasm = readFileSync(join(packageDir, 'pointside.wasm'));
const loader = readFileSync(join(packageDir, 'pointside_module.cjs'));
console.log(`module: ${wasm.length} bytes, ${gzipSync(wasm, { level: 9 }).length} gzipped; ` +
  `loader ${loader.length} bytes, ${gzipSync(loader, { level: 9 }).length} gzipped`);
console.log(`module under Node ${process.version}: ${Math.round(calls / seconds)} calls/s`);
for (const native of natives) {
  console.log(`native ${native}: ${execFileSync(native, ['--calls', String(calls)], { encoding: 'utf8' }).trim()} calls/s`);
}
