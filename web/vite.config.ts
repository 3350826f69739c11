import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import { catalogueSnapshot } from './tools/catalogueSnapshot';

/**
 * The version is set once, in the root CMakeLists.txt (`project(orlune VERSION 1.2.1 …)`); the
 * C++ programs get it from CMake, the web app from here. package.json keeps the same number
 * (a unit test compares them).
 */
export function projectVersion(
  cmakeLists = readFileSync(resolve(import.meta.dirname, '../CMakeLists.txt'), 'utf8'),
): string {
  const m = /project\(\s*orlune\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(cmakeLists);
  if (!m) throw new Error('no project(orlune VERSION x.y.z) in CMakeLists.txt');
  return m[1]!;
}

// Service addresses are build settings (see README): empty means "same origin" for the
// web deployment; the desktop build falls back to the local service.
// `npm run dev` serves the sources on ORLUNE_DEV_PORT (default 5173) and passes "/api/" on to
// the service that `make run` starts (ORLUNE_PORT, default 8787), so the page talks to it as
// the web deployment does: same origin.
const servicePort = process.env.ORLUNE_PORT ?? '8787';

export default defineConfig({
  base: './',
  // The service's catalogues, shipped as a file of the build that loads only when needed.
  plugins: [catalogueSnapshot()],
  define: { __ORLUNE_VERSION__: JSON.stringify(projectVersion()) },
  server: {
    host: '127.0.0.1',
    port: Number(process.env.ORLUNE_DEV_PORT ?? 5173),
    strictPort: true,
    proxy: { '/api': { target: `http://127.0.0.1:${servicePort}` } },
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    target: 'es2020',
    sourcemap: false,
  },
  test: {
    environment: 'happy-dom',
    include: ['test/unit/**/*.test.ts'],
    setupFiles: ['test/unit/setup.ts'],
  },
});
