// What the shipped catalogue snapshot costs, and that start-up does not pay for it. Builds the
// app once more into a temporary folder with Vite's manifest (as bench/web/chunks.mjs does):
//   - start-up code: the entry chunk and every chunk it imports statically, raw, gzip 9 and
//     Brotli 11; it must hold no part of the snapshot (no snapshot chunk among them, and none of
//     the catalogue's dish steps in their text);
//   - the snapshot file: its size and which chunk loads it (dynamically, from the diet tab).
// Usage: node bench/diet-offline/size.mjs   (needs web/node_modules; does not touch web/dist)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { staticClosure, web } from '../lib.mjs';

const out = mkdtempSync(join(tmpdir(), 'orlune-snapshot-size-'));
try {
  execFileSync(
    join(web, 'node_modules/.bin/vite'),
    ['build', '--outDir', out, '--emptyOutDir', '--manifest', 'manifest.json', '--logLevel', 'error'],
    { cwd: web, stdio: 'inherit' },
  );
  const manifest = JSON.parse(readFileSync(join(out, 'manifest.json'), 'utf8'));
  const bytes = (file) => readFileSync(join(out, file));
  const sizes = (files) => {
    const all = Buffer.concat(files.map(bytes));
    const each = (f) => files.reduce((n, file) => n + f(bytes(file)).length, 0);
    return {
      raw: all.length,
      gzip: each((b) => gzipSync(b, { level: 9 })),
      brotli: each((b) => brotliCompressSync(b, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } })),
    };
  };
  const show = (label, s) =>
    console.log(`${label.padEnd(34)} raw ${String(s.raw).padStart(7)} B   gzip ${String(s.gzip).padStart(6)} B   Brotli ${String(s.brotli).padStart(6)} B`);

  const closure = (key) => staticClosure(manifest, key);
  const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
  const startupKeys = [...closure(entryKey)];
  const startupFiles = startupKeys.map((k) => manifest[k].file);
  const snapshotKey = Object.keys(manifest).find((k) => manifest[k].file.includes('_catalogue-snapshot-'));
  if (!snapshotKey) throw new Error('no snapshot file in the build');
  const loaders = Object.keys(manifest).filter((k) => (manifest[k].dynamicImports ?? []).includes(snapshotKey));

  // A cooking step of the catalogue must not appear in the start-up code.
  const recipes = JSON.parse(readFileSync(join(web, '../service/catalogue/recipes.json'), 'utf8'));
  const sample = recipes[0].steps[0];
  const startupText = startupFiles.map((f) => bytes(f).toString('utf8')).join('\n');
  const leaked = startupKeys.includes(snapshotKey) || startupText.includes(JSON.stringify(sample).slice(1, -1));

  show(`start-up code (${startupFiles.map((f) => f.replace('assets/', '')).join(' ')})`, sizes(startupFiles));
  show(`snapshot (${manifest[snapshotKey].file.replace('assets/', '')})`, sizes([manifest[snapshotKey].file]));
  console.log(`snapshot loaded by: ${loaders.map((k) => k.replace(/^src\//, '')).join(', ')} (dynamic import)`);
  console.log(`start-up code holds the snapshot: ${leaked ? 'YES — the goal is NOT met' : 'no'}`);
  if (leaked) process.exitCode = 1;
} finally {
  rmSync(out, { recursive: true, force: true });
}
