// Shared pieces of the browser benchmarks: the web toolchain, Debian's Chromium, a static
// server for the built app, and the statistics every script prints.
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

export const web = resolve(dirname(fileURLToPath(import.meta.url)), '../web');
export const requireWeb = createRequire(join(web, 'package.json'));

export function launchChromium() {
  const { chromium } = requireWeb('@playwright/test');
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.ico': 'image/x-icon' };

/**
 * Serves the built app (web/dist, or ORLUNE_BENCH_DIST) on a free loopback port; "/blank" is an
 * empty page for benchmarks that bundle modules themselves. Resolves to { url, close }.
 */
export async function serveDist() {
  const root = process.env.ORLUNE_BENCH_DIST ?? join(web, 'dist');
  const server = createServer(async (req, res) => {
    const p = new URL(req.url, 'http://x').pathname;
    if (p === '/blank') return void res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>bench</title>');
    try {
      const body = await readFile(join(root, p === '/' ? 'index.html' : p));
      // Caching as the service deploys the app: hashed assets immutable, the page revalidated.
      const caching = p.startsWith('/assets/') ? 'public, max-age=31536000, immutable' : 'no-cache';
      res.writeHead(200, { 'content-type': types[extname(p) || '.html'] ?? 'application/octet-stream', 'cache-control': caching }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  }).listen(0, '127.0.0.1');
  await new Promise((r) => server.once('listening', r));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
export const ms = (x) => x.toFixed(2).padStart(7) + ' ms';

/**
 * Bundles a benchmark's entry module (which imports the app's own modules from web/src) into
 * one script that sets `window.Bench`, for pages that call the modules directly.
 */
export async function bundleEntry(entry) {
  const { build } = await import(requireWeb.resolve('vite'));
  const out = await build({
    configFile: false,
    logLevel: 'silent',
    root: web,
    build: { write: false, minify: true, lib: { entry, formats: ['iife'], name: 'Bench' } },
  });
  return (Array.isArray(out) ? out[0] : out).output[0].code;
}

/** A chunk of a Vite manifest and every chunk it imports statically, as manifest keys. */
export function staticClosure(manifest, key, seen = new Set()) {
  if (seen.has(key)) return seen;
  seen.add(key);
  for (const dep of manifest[key].imports ?? []) staticClosure(manifest, dep, seen);
  return seen;
}
