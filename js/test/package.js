// The package as staged by the build (POINTSIDE_NPM_DIR), and the sources.
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const packageDir = process.env.POINTSIDE_NPM_DIR ?? join(dirname(fileURLToPath(import.meta.url)), '..', '..',
  'build', 'wasm', 'npm');
export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export async function loadPackage() {
  const { load } = await import(pathToFileURL(join(packageDir, 'index.js')).href);
  return load();
}
