// The package as a user gets it: `npm pack` in the staged folder, then
// `npm install` of the tarball in an empty folder with no network, and a
// program there that imports it by name.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { packageDir } from './package.js';

const npm = process.env.POINTSIDE_NPM ?? 'npm';

test('npm pack gives pointside-VERSION.tgz, which installs offline and runs', (t) => {
  const { version } = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
  const scratch = mkdtempSync(join(tmpdir(), 'pointside-npm-'));
  t.after(() => rmSync(scratch, { recursive: true, force: true }));
  // A cache of its own: nothing is taken from, or left in, the user's.
  const options = ['--cache', join(scratch, 'cache'), '--offline', '--no-audit', '--no-fund', '--loglevel=error'];
  const packed = JSON.parse(execFileSync(npm, ['pack', '--json', '--pack-destination', scratch, ...options],
    { cwd: packageDir, encoding: 'utf8' }));
  assert.equal(packed[0].filename, `pointside-${version}.tgz`);
  assert.deepEqual(packed[0].files.map((file) => file.path).sort(),
    ['LICENSE', 'README.md', 'calls.cjs', 'index.d.ts', 'index.js', 'package.json', 'pointside.wasm', 'pointside_module.cjs']);

  const user = join(scratch, 'user');
  execFileSync('mkdir', [user]);
  execFileSync(npm, ['install', join(scratch, packed[0].filename), ...options], { cwd: user, encoding: 'utf8' });
  writeFileSync(join(user, 'check.mjs'), `import { load } from 'pointside';
const pointside = await load();
const utf8 = new TextEncoder();
const outcome = pointside.compute(utf8.encode('0 -1 0 1'), utf8.encode('0 0 1 0'));
process.stdout.write(pointside.version + ' ' + new TextDecoder().decode(outcome.result));
`);
  assert.equal(execFileSync(process.execPath, ['check.mjs'], { cwd: user, encoding: 'utf8' }), `${version} 1.000 -1.000\r\n`);
});
