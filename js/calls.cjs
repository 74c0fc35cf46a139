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

  function instance(module) {
    const outcome = module._malloc(OUTCOME_SIZE);
    // The inputs' room, grown as larger ones come; never zero, so that an
    // empty file is told from a missing one.
    let room = 256;
    let inputs = module._malloc(room);

    function compute(polygon, original) {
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
      module._pointside_compute(polygon === null ? 0 : inputs, polygonSize,
        original === null ? 0 : inputs + polygonSize, originalSize, outcome);
      return readOutcome(module, outcome);
    }

    const version = text(module.HEAPU8, module._pointside_version(), 32);
    return Object.freeze({ version, compute });
  }

  exports.instance = instance;
}(typeof module === 'object' ? module.exports : (globalThis.pointsideCalls = {})));
