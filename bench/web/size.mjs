// Size of the JS and CSS the web app ships, raw, gzip (level 9) and Brotli (quality 11).
// Usage: node bench/web/size.mjs   (after `make build`)
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const dist = resolve(dirname(fileURLToPath(import.meta.url)), '../../web/dist/assets');
const totals = { js: [0, 0, 0], css: [0, 0, 0] };
for (const name of readdirSync(dist)) {
  const kind = name.endsWith('.js') ? 'js' : name.endsWith('.css') ? 'css' : null;
  if (!kind) continue;
  const body = readFileSync(join(dist, name));
  const sizes = [body.length, gzipSync(body, { level: 9 }).length, brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length];
  sizes.forEach((s, i) => (totals[kind][i] += s));
  console.log(`${name.padEnd(34)} ${sizes.map((s) => (s / 1024).toFixed(1).padStart(7) + ' KiB').join('')}`);
}
for (const [kind, [raw, gz, br]] of Object.entries(totals)) {
  console.log(`total ${kind.padEnd(28)} raw ${(raw / 1024).toFixed(1)} KiB  gzip ${(gz / 1024).toFixed(1)} KiB  brotli ${(br / 1024).toFixed(1)} KiB`);
}
