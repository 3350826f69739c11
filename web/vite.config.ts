import { defineConfig } from 'vitest/config';

// Service addresses are build settings (see README): empty means "same origin" for the
// web deployment; the desktop build falls back to the local service.
// `npm run dev` serves the sources on ORLUNE_DEV_PORT (default 5173) and passes "/api/" on to
// the service that `make run` starts (ORLUNE_PORT, default 8787), so the page talks to it as
// the web deployment does: same origin.
const servicePort = process.env.ORLUNE_PORT ?? '8787';

export default defineConfig({
  base: './',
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
