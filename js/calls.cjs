// The calls over an instance of the module, shared by the package (index.js,
// which imports this as CommonJS) and the page (web/, a plain script there,
// which finds them as globalThis.pointsideCalls).
(function define(exports) {
  // struct pointside_outcome in the module's memory (32-bit pointers, sizes
  // and unsigned long).
  const OUTCOME_SIZE = 564;
  const STATUS = 0;
  const ADDRESS = 4;
  const RESULT_STATE = 8;
  const RESULT_SIZE = 12;
  const RESULT = 16;
  const REPORT_SIZE = 144;
  const REPORT = 148;
  const ERROR_CLASS = 404;
  const MESSAGE = 436;

  // struct pointside_audit_outcome: the verdict, its name and four texts.
  const AUDIT_SIZE = 204;
  const VERDICT_NAME = 4;
  const AUDIT_TEXTS = Object.freeze({ side1: 12, side2: 60, exact1: 108, exact2: 156 });
  const AUDIT_TEXT_ROOM = 48;

  // What "mertol.sol" is afterwards, by POINTSIDE_UNTOUCHED, _EMPTY, _WRITTEN.
  const STATES = Object.freeze(['untouched', 'empty', 'written']);

  function describe(value) {
    if (value === undefined) return 'undefined';
    if (typeof value !== 'object') return typeof value;
    return value.constructor?.name ?? 'an object';
  }

  // A file's bytes, or null where the file does not exist.
  function checkInput(value, name) {
    if (value === null || value instanceof Uint8Array) return;
    let text = `${name} must be a Uint8Array or null (a missing file), not ${describe(value)}`;
    if (typeof value === 'string') {
      text += ' (encode the text first, e.g. new TextEncoder().encode(text): the bytes are the input)';
    }
    throw new TypeError(text);
  }

  // A zero-terminated text of the module's, bytes as characters.
  function text(heap, at, room) {
    let end = at;
    while (end < at + room && heap[end] !== 0) end += 1;
    return String.fromCharCode(...heap.subarray(at, end));
  }

  function readOutcome(module, at) {
    const heap = module.HEAPU8;
    const words = new DataView(heap.buffer);
    const word = (offset) => words.getUint32(at + offset, true);
    return Object.freeze({
      status: words.getInt32(at + STATUS, true),
      address: word(ADDRESS),
      resultState: STATES[word(RESULT_STATE)],
      result: heap.slice(at + RESULT, at + RESULT + word(RESULT_SIZE)),
      report: heap.slice(at + REPORT, at + REPORT + word(REPORT_SIZE)),
      errorClass: text(heap, at + ERROR_CLASS, MESSAGE - ERROR_CLASS),
      message: text(heap, at + MESSAGE, OUTCOME_SIZE - MESSAGE),
    });
  }

  function readAudit(module, at) {
    const heap = module.HEAPU8;
    const audit = { verdict: text(heap, at + VERDICT_NAME, AUDIT_TEXTS.side1 - VERDICT_NAME) };
    for (const [name, offset] of Object.entries(AUDIT_TEXTS)) audit[name] = text(heap, at + offset, AUDIT_TEXT_ROOM);
    return Object.freeze(audit);
  }

  function instance(module) {
    const outcome = module._malloc(OUTCOME_SIZE);
    const audited = module._malloc(AUDIT_SIZE);
    // The inputs' room, grown as larger ones come; never zero, so that an
    // empty file is told from a missing one.
    let room = 256;
    let inputs = module._malloc(room);

    // The inputs copied into the module's memory: their addresses (0 for a
    // missing file) and sizes, as the calls take them.
    function place(polygon, original) {
      checkInput(polygon, 'polygon');
      checkInput(original, 'original');
      const polygonSize = polygon?.length ?? 0;
      const originalSize = original?.length ?? 0;
      if (polygonSize + originalSize > room) {
        const grown = module._malloc(polygonSize + originalSize);
        if (grown === 0) throw new RangeError('the inputs do not fit in the module\'s memory');
        module._free(inputs);
        inputs = grown;
        room = polygonSize + originalSize;
      }
      // Copied after the allocation: growing the memory replaces the heap's view.
      if (polygon !== null) module.HEAPU8.set(polygon, inputs);
      if (original !== null) module.HEAPU8.set(original, inputs + polygonSize);
      return [polygon === null ? 0 : inputs, polygonSize, original === null ? 0 : inputs + polygonSize, originalSize];
    }

    function compute(polygon, original) {
      module._pointside_compute(...place(polygon, original), outcome);
      return readOutcome(module, outcome);
    }

    function audit(polygon, original) {
      module._pointside_audit(...place(polygon, original), audited);
      return readAudit(module, audited);
    }

    function svg(polygon, original) {
      const placed = place(polygon, original);
      const size = module._pointside_svg(...placed, 0, 0);
      const picture = module._malloc(size);
      if (picture === 0) throw new RangeError('the picture does not fit in the module\'s memory');
      module._pointside_svg(...placed, picture, size);
      const document = new TextDecoder().decode(module.HEAPU8.subarray(picture, picture + size));
      module._free(picture);
      return document;
    }

    const version = text(module.HEAPU8, module._pointside_version(), 32);
    return Object.freeze({ version, compute, audit, svg });
  }

  exports.instance = instance;
}(typeof module === 'object' ? module.exports : (globalThis.pointsideCalls = {})));
