import { defineConfig } from 'vitest/config';

// Service addresses are build settings (see README): empty means "same origin" for the
// web deployment; the desktop build falls back to the local service.
export default defineConfig({
  base: './',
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
