import { defineConfig } from '@playwright/test';

// One port per test run, inherited by the workers, so that runs side by side do not collide.
process.env.ORLUNE_E2E_PORT ??= String(20000 + (process.pid % 20000));
const port = Number(process.env.ORLUNE_E2E_PORT);

// End-to-end tests run the built app (web/dist) in Debian's Chromium; no browser is downloaded.
export default defineConfig({
  testDir: 'test/e2e',
  fullyParallel: true,
  workers: process.env.CI ? 2 : undefined,
  retries: 0,
  reporter: [['list']],
  timeout: 30_000,
  use: {
    browserName: 'chromium',
    channel: 'chromium',
    baseURL: `http://127.0.0.1:${port}/`,
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
  webServer: {
    // ORLUNE_E2E_DIST serves another build folder (e.g. one built with `vite build --outDir`).
    command: `node test/e2e/serve.mjs ${process.env.ORLUNE_E2E_DIST ?? 'dist'} ${port}`,
    url: `http://127.0.0.1:${port}/`,
    reuseExistingServer: false,
    timeout: 60_000,
  },
});
