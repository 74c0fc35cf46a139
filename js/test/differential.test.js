// The module against the native library, field by field and byte for byte,
// the run's outcome and its audit:
// the x87 build's and the software unit's (outcome_dump of the default and
// soft builds), over the end-to-end rows, the examples, the whole-run fuzz
// corpus and random cases.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  auditLine, caseLines, corpusCases, endToEndRows, exampleCases, outcomeLine, randomCases,
} from './cases.js';
import { loadPackage, sourceDir } from './package.js';

// The native builds to compare with, "NAME=BUILD_DIR" separated by commas.
const natives = (process.env.POINTSIDE_NATIVE_BUILDS ?? '').split(',').filter(Boolean).map((entry) => {
  const [name, dir] = entry.split('=');
  return { name, dump: join(dir, 'tests', 'outcome_dump'), cases: join(dir, 'tests', 'python', 'dump_cases') };
});
const missing = natives.filter((native) => !existsSync(native.dump) || !existsSync(native.cases));
const skip = natives.length === 0 ? 'no native builds named (POINTSIDE_NATIVE_BUILDS)'
  : missing.length > 0 ? `native build not built: ${missing.map((n) => n.dump).join(', ')} (build its outcome_dump and dump_cases)`
    : false;

// The run's outcomes, or with `call` 'audit' the audits.
function compare(pointside, cases, native, call) {
  const options = call === 'audit' ? ['--audit'] : [];
  const line = call === 'audit' ? (c) => auditLine(pointside.audit(c.polygon, c.original))
    : (c) => outcomeLine(pointside.compute(c.polygon, c.original));
  const expected = execFileSync(native.dump, options,
    { input: caseLines(cases), encoding: 'latin1', maxBuffer: 1 << 28 }).split('\n');
  assert.equal(expected.length, cases.length + 1, `${native.name}: one line per case`);
  cases.forEach((c, i) => {
    const got = line(c);
    if (got !== expected[i]) {
      const show = (bytes) => (bytes === null ? 'null' : JSON.stringify(Buffer.from(bytes).toString('latin1')));
      assert.fail(`${c.name}: polygon ${show(c.polygon)}, original ${show(c.original)}\n` +
        `  module:    ${got}\n  ${native.name}: ${expected[i]}`);
    }
  });
}

test('the module gives the native libraries\' outcomes', { skip }, async (t) => {
  const pointside = await loadPackage();
  const sets = {
    'end-to-end rows': endToEndRows(natives[0].cases),
    examples: exampleCases(sourceDir),
    'whole-run fuzz corpus': corpusCases(sourceDir),
    'random cases': randomCases(5000, 20261218),
  };
  for (const [set, cases] of Object.entries(sets)) {
    assert.ok(cases.length > 0, `${set}: no cases`);
    for (const native of natives) {
      for (const call of ['compute', 'audit']) {
        await t.test(`${call}: ${set} (${cases.length}) against ${native.name}`,
          () => compare(pointside, cases, native, call));
      }
    }
  }
});
