// The cases the module is held to the native library on: the end-to-end
// rows of the C++ tests, the bundled example, the whole-run fuzz corpus and
// random cases made from a seed, with the texts the number reader meets at
// its edges.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const fromHex = (hex) => (hex === null ? null : Uint8Array.from(Buffer.from(hex, 'hex')));
const utf8 = new TextEncoder();

// The rows as the C++ tests hold them, printed by the native dump_cases.
export function endToEndRows(dumpCases) {
  const { rows } = JSON.parse(execFileSync(dumpCases, { encoding: 'utf8', maxBuffer: 1 << 26 }));
  return rows.map((row) => ({ name: row.name, polygon: fromHex(row.polygon), original: fromHex(row.original) }));
}

export function exampleCases(sourceDir) {
  const examples = join(sourceDir, 'examples');
  return readdirSync(examples, { withFileTypes: true }).filter((entry) => entry.isDirectory()).map((entry) => ({
    name: `examples/${entry.name}`,
    polygon: readFileSync(join(examples, entry.name, 'polygon.sol')),
    original: readFileSync(join(examples, entry.name, 'original.sol')),
  }));
}

// A whole-run fuzz input: three bytes that steer the fake file layer (no
// part of a library call), two of the length of polygon.sol, its bytes and
// then original.sol's.
export function corpusCases(sourceDir) {
  const corpus = join(sourceDir, 'fuzz', 'corpus', 'fuzz_run');
  return readdirSync(corpus).sort().flatMap((name) => {
    const data = readFileSync(join(corpus, name));
    if (data.length < 5) return [];
    const rest = data.subarray(5);
    const length = Math.min(data[3] | (data[4] << 8), rest.length);
    return [{ name: `fuzz_run/${name}`, polygon: rest.subarray(0, length), original: rest.subarray(length) }];
  });
}

// A small seeded generator (mulberry32): the same cases on every run.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  const pick = (list) => list[below(list.length)];
  return { next, below, pick };
}

const EDGES = ['0', '-0', '+0', '.5', '5.', '-.0', '1e4932', '1.18973149535723176502e+4932', '1e-4951', '3.6e-4951',
  '1.7976931348623157e308', '1.8e308', '4.9e-324', '2.5e-324', '1e-400', '9999999999999999999999', '0.1', '0.3',
  '1e', '1e+', 'e5', '+', '-', '.', '0x10', 'inf', 'nan', '1,5', '1..2', '--1', '12345678901234567890123456789',
  '1e20000', '1e20001', '-2.5e-20001', '7e-19999'];
const SEPARATORS = [' ', ' ', ' ', '  ', '\t', '\r\n', '\n', '\r', ' \r\n '];

function digits(random, count) {
  let text = '';
  for (let i = 0; i < count; i += 1) text += String(random.below(10));
  return text;
}

function number(random) {
  const sign = random.pick(['', '', '-', '+']);
  switch (random.below(8)) {
    case 0: return sign + digits(random, 1 + random.below(4));
    case 1: return `${sign + digits(random, 1 + random.below(6))}.${digits(random, random.below(8))}`;
    case 2: return `${sign}${digits(random, 1 + random.below(3))}.${digits(random, 1 + random.below(20))}`;
    case 3: return `${sign + digits(random, 1 + random.below(3))}${random.pick(['e', 'E'])}${random.pick(['', '-', '+'])}${random.below(40)}`;
    case 4: return `${sign}${digits(random, 1 + random.below(25))}e${random.pick(['', '-'])}${random.below(5000)}`;
    case 5: return sign + digits(random, 30 + random.below(300));
    case 6: return random.pick(EDGES);
    default: return `0.${digits(random, random.below(4))}${random.below(10)}`;
  }
}

// Four numbers as a file holds them, now and then with one too few or too
// many, a stray byte, an end-of-file byte, or blanks around them.
function file(random, numbers) {
  const tokens = numbers ?? Array.from({ length: 4 }, () => number(random));
  const shape = random.below(20);
  if (shape === 0) tokens.pop();
  if (shape === 1) tokens.push(number(random));
  let text = random.below(4) === 0 ? random.pick(SEPARATORS) : '';
  tokens.forEach((token, i) => {
    text += token;
    if (i + 1 < tokens.length) text += random.pick(SEPARATORS);
  });
  if (random.below(3) === 0) text += random.pick(['\r\n', '\n', ' ', '\r\n\r\n']);
  if (shape === 2) text = `${text.slice(0, random.below(text.length + 1))}\x1a${text.slice(random.below(text.length + 1))}`;
  if (shape === 3) text += random.pick(['x', '\x00', '\xff', 'é']);
  return shape === 3 ? Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff) : utf8.encode(text);
}

// A probe point on the line through A and B: A + t (B - A), as decimals.
function onTheLine(random) {
  const ax = random.below(21) - 10;
  const ay = random.below(21) - 10;
  const dx = random.below(21) - 10;
  const dy = random.below(21) - 10;
  const point = () => {
    const t = random.below(2001) / 1000 - 1;
    return [(ax + t * dx).toFixed(3), (ay + t * dy).toFixed(3)];
  };
  const scale = random.pick([1, 0.1, 0.01, 1e-7, 1e5]);
  const show = (value) => String(Number(value) * scale);
  const [p1, p2] = [point(), point()];
  return {
    polygon: utf8.encode([...p1, ...p2].map(show).join(' ')),
    original: utf8.encode([ax, ay, ax + dx, ay + dy].map(show).join(' ')),
  };
}

export function randomCases(count, seed) {
  const random = generator(seed);
  const cases = [];
  for (let i = 0; i < count; i += 1) {
    const kind = random.below(10);
    let polygon;
    let original;
    if (kind < 3) {
      ({ polygon, original } = onTheLine(random));
    } else {
      polygon = file(random);
      original = file(random);
    }
    if (kind === 9) {
      // A missing or empty file in place of one of them.
      const gone = random.pick([null, new Uint8Array(0)]);
      if (random.below(2) === 0) polygon = gone; else original = gone;
    }
    cases.push({ name: `random ${seed}/${i}`, polygon, original });
  }
  return cases;
}

// The case list that outcome_dump reads.
export function caseLines(cases) {
  const field = (bytes) => (bytes === null ? '-' : `x${Buffer.from(bytes).toString('hex')}`);
  return cases.map((c) => `${field(c.polygon)} ${field(c.original)}\n`).join('');
}

// An outcome as outcome_dump prints it.
const STATE_NUMBERS = { untouched: 0, empty: 1, written: 2 };
export function outcomeLine(outcome) {
  const hex = (bytes) => (bytes.length === 0 ? '-' : Buffer.from(bytes).toString('hex'));
  return [outcome.status, outcome.address, STATE_NUMBERS[outcome.resultState], hex(outcome.result),
    hex(outcome.report), hex(Buffer.from(outcome.errorClass, 'latin1')), hex(Buffer.from(outcome.message, 'latin1'))]
    .join(' ');
}

// An audit as outcome_dump --audit prints it.
const VERDICT_NUMBERS = { same: 0, digits: 1, side: 2, failed: 3, beyond: 4 };
export function auditLine(audit) {
  const hex = (text) => (text.length === 0 ? '-' : Buffer.from(text, 'latin1').toString('hex'));
  return [VERDICT_NUMBERS[audit.verdict], ...[audit.verdict, audit.side1, audit.side2, audit.exact1, audit.exact2]
    .map(hex)].join(' ');
}
