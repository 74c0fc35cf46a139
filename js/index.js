// pointside from JavaScript: what a run of the program gives, computed in a
// WebAssembly module, byte for byte as the native library gives it.
//
//   import { load } from 'pointside';
//   const pointside = await load();
//   const utf8 = new TextEncoder();
//   pointside.compute(utf8.encode('0 -1 0 1'), utf8.encode('0 0 1 0')).result;
//   // Uint8Array of "1.000 -1.000\r\n"
//
// Each load() makes an instance of its own.  JavaScript runs one call at a
// time on it; a worker thread loads an instance of its own.
import { readFile } from 'node:fs/promises';

import calls from './calls.cjs';
import createPointsideModule from './pointside_module.cjs';

// Loads an instance of the module: from the package's own pointside.wasm,
// or from `options.wasm`, the module's bytes (for a host that reads files
// its own way).
export async function load(options = {}) {
  const bytes = options.wasm ?? await readFile(new URL('./pointside.wasm', import.meta.url));
  // The module writes nothing to the console: a module that fails to load
  // rejects with the reason.
  const quiet = () => {};
  return calls.instance(await createPointsideModule({ wasmBinary: bytes, print: quiet, printErr: quiet }));
}
