// The JavaScript that runs before the Today tab is drawn (the entry chunk and what it imports
// statically), and the code each other tab loads when it is first opened, Brotli quality 11.
// Builds the app once more into a temporary folder with Vite's manifest, which says which
// source module each chunk comes from and which chunks it imports.
// Usage: node bench/web/chunks.mjs   (needs web/node_modules; does not touch web/dist)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { staticClosure, web } from '../lib.mjs';

const BUDGET_KB = 60;
const out = mkdtempSync(join(tmpdir(), 'orlune-chunks-'));
try {
  execFileSync(join(web, 'node_modules/.bin/vite'), ['build', '--outDir', out, '--emptyOutDir', '--manifest', 'manifest.json', '--logLevel', 'error'], {
    cwd: web,
    stdio: 'inherit',
  });
  const manifest = JSON.parse(readFileSync(join(out, 'manifest.json'), 'utf8'));
  const brotli = (file) => brotliCompressSync(readFileSync(join(out, file)), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  const raw = (file) => readFileSync(join(out, file)).length;

  const closure = (key) => staticClosure(manifest, key);
  const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
  const startup = closure(entryKey);
  const sum = (keys, size) => [...keys].reduce((n, k) => n + size(manifest[k].file), 0);
  const kb = (n) => (n / 1024).toFixed(1).padStart(6) + ' KiB';

  const rows = [['start-up (shell + Today tab)', startup]];
  for (const key of Object.keys(manifest).filter((k) => manifest[k].isDynamicEntry).sort()) {
    // What opening the tab adds: its chunk and the chunks it imports that start-up did not load.
    rows.push([key.replace(/^src\//, ''), new Set([...closure(key)].filter((k) => !startup.has(k)))]);
  }
  console.log(`${'chunk (source)'.padEnd(34)}    JS raw  JS Brotli  files`);
  for (const [label, keys] of rows) {
    const files = [...keys].map((k) => manifest[k].file.replace(/^assets\//, ''));
    console.log(`${label.padEnd(34)} ${kb(sum(keys, raw))} ${kb(sum(keys, brotli))}  ${files.join(' ')}`);
  }
  const start = sum(startup, brotli) / 1024;
  console.log(`start-up JS ${start.toFixed(1)} KiB Brotli — budget ${BUDGET_KB} KB: ${start * 1024 < BUDGET_KB * 1000 ? 'met' : 'NOT MET'}`);
} finally {
  rmSync(out, { recursive: true, force: true });
}
