import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { FIXED_NOW, enterTab } from './helpers';
import { needsService, serviceBuilt, startService, type RunningService } from './service';

// The update check against the real service: the built app served by the service, the
// service answering from a releases file made here. The host is a stand-in put in place
// before the page's scripts (the desktop bridge, or the other desktop shell's globals).

const DESKTOP_URL = 'https://downloads.orlune.test/Orlune-1.3.0.AppImage';
const SHELL_URL = 'https://downloads.orlune.test/Orlune-2.0.0-setup.exe';

/** The releases file the service answers update checks from. */
function writeReleases(dir: string): string {
  const releases = join(dir, 'releases.json');
  writeFileSync(
    releases,
    JSON.stringify({
      platforms: {
        linux: { version: '1.3.0', changelog: '修复若干问题\n新增分享卡', downloadUrl: DESKTOP_URL },
        'desktop-shell': { version: '2.0.0', minVersion: '2.0.0', changelog: '', downloadUrl: SHELL_URL },
      },
    }),
  );
  return releases;
}

type Host = { kind: 'desktop'; version: string; refuse: boolean } | { kind: 'shell' } | { kind: 'web' };

/** Puts the host stand-in in place; every bridge call and opened address is recorded. */
async function open(
  page: Page,
  base: string,
  host: Host,
  storage: Record<string, string> = {},
  paused = false,
): Promise<void> {
  await page.clock.install({ time: FIXED_NOW });
  // A paused clock moves only when the test moves it (the page may take seconds to load).
  if (paused) await page.clock.pauseAt(new Date(FIXED_NOW.getTime() + 1000));
  await page.addInitScript(
    ({ host, storage }) => {
      const w = window as unknown as Record<string, unknown> & { calls: unknown[]; opened: string[] };
      w.calls = [];
      w.opened = [];
      window.open = ((url: string) => {
        w.opened.push(String(url));
        return null;
      }) as typeof window.open;
      if (!sessionStorage.getItem('__seeded')) {
        sessionStorage.setItem('__seeded', '1');
        localStorage.setItem('orlune_guide_seen_v1', 'true');
        for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
      }
      if (host.kind === 'desktop') {
        w.__ORLUNE_DESKTOP__ = Object.freeze({
          invoke: (cmd: string, args: unknown) => {
            w.calls.push({ cmd, args });
            return host.refuse ? Promise.reject('安装包没有有效的签名，未打开') : Promise.resolve(null);
          },
          version: () => Promise.resolve(host.version),
          notification: () => Promise.resolve(null),
        });
      } else if (host.kind === 'shell') {
        w.__APP_VERSION__ = '1.9.0';
        w.__ORLUNE_SHELL__ = {
          downloadUpdate: (url: string) => {
            w.calls.push({ cmd: 'downloadUpdate', args: url });
            return Promise.resolve();
          },
        };
      }
    },
    { host, storage },
  );
  await page.goto(base);
}

const recorded = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as { calls: unknown[]; opened: string[] };
    return { calls: w.calls, opened: w.opened };
  });

test.describe('update check against the service', () => {
  test.skip(!serviceBuilt, needsService);

  let service: RunningService | null = null;
  let base = '';

  test.beforeAll(async () => {
    service = await startService({ args: (dir) => ['--releases', writeReleases(dir)] });
    base = service.base;
  });

  test.afterAll(async () => {
    await service?.stop();
  });

  test('desktop: the automatic check after 4 s, put off, not offered again; a manual check offers it; refusal opens outside', async ({
    page,
  }) => {
    const checks: string[] = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/api/update/check')) checks.push(r.postData() ?? '');
    });
    await open(page, base, { kind: 'desktop', version: '1.2.1', refuse: true }, {}, true);
    await page.clock.runFor(3900);
    await expect(page.locator('#updateMask')).toHaveCount(0);
    await page.clock.runFor(200);
    const dialog = page.locator('#updateMask [role="dialog"]');
    await expect(dialog.locator('h3')).toHaveText('发现新版本 v1.3.0');
    await expect(dialog).toContainText('更新后可获得最新功能与修复');
    await expect(dialog.locator('.update-notes')).toHaveText('修复若干问题新增分享卡');
    await expect(dialog.locator('.update-notes br')).toHaveCount(1);
    expect(JSON.parse(checks[0]!)).toEqual({ product: 'orlune', platform: 'linux', currentVersion: '1.2.1' });
    await expect(page.locator('#updateNow')).toBeFocused();

    await page.locator('#updateLater').click();
    await expect(page.locator('#updateMask')).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem('oln_update_skip_ver'))).toBe('1.3.0');

    // Within the day: no second check.
    await page.reload();
    await page.clock.runFor(5000);
    expect(checks).toHaveLength(1);
    // A day later: checked, but the put-off version is not shown.
    await page.clock.fastForward(86_400_000);
    await page.reload();
    await page.clock.runFor(5000);
    await expect.poll(() => checks.length).toBe(2);
    await expect(page.locator('#updateMask')).toHaveCount(0);

    // The settings card: version and platform, build time, a manual check that offers it.
    await enterTab(page, 'settings');
    await expect(page.locator('#appVersionLine')).toHaveText('当前版本：1.2.1 / linux');
    await expect(page.locator('#appBuildLine')).toContainText('构建于：2026');
    await page.locator('#checkUpdateBtn').click();
    await expect(page.locator('#updateStatus')).toHaveText('发现新版本 v1.3.0');
    await expect(page.locator('#updateStatus')).toHaveClass(/has-update/);
    await expect(page.locator('#updateStatus b')).toHaveText('v1.3.0');
    await expect(page.locator('#checkUpdateBtn')).toBeEnabled();

    // Escape closes a dialog that may be put off; the manual check opens it again.
    await page.keyboard.press('Escape');
    await expect(page.locator('#updateMask')).toHaveCount(0);
    await page.locator('#checkUpdateBtn').click();
    await page.locator('#updateNow').click();
    await expect(page.locator('#updateMask')).toHaveCount(0);
    await expect.poll(async () => (await recorded(page)).opened).toEqual([DESKTOP_URL]);
    expect((await recorded(page)).calls).toEqual([{ cmd: 'download_and_open', args: { url: DESKTOP_URL } }]);
  });

  test('desktop on the latest version: the manual check says so', async ({ page }) => {
    await open(
      page,
      base,
      { kind: 'desktop', version: '1.3.0', refuse: false },
      { oln_update_check_at: String(FIXED_NOW.getTime()) },
    );
    await enterTab(page, 'settings');
    await page.locator('#checkUpdateBtn').click();
    await expect(page.locator('#updateStatus')).toHaveText('已是最新版本（v1.3.0）');
    await expect(page.locator('#updateStatus')).toHaveClass(/latest/);
  });

  test('a forced update cannot be dismissed and stays after "立即更新"', async ({ page }) => {
    await open(page, base, { kind: 'shell' }, { oln_update_skip_ver: '2.0.0' });
    await page.clock.runFor(4100);
    const dialog = page.locator('#updateMask [role="dialog"]');
    await expect(dialog.locator('h3')).toHaveText('发现新版本 v2.0.0');
    await expect(dialog).toContainText('这是重要更新，请更新后再继续使用');
    await expect(dialog.locator('[aria-label="关闭"]')).toHaveCount(0);
    await expect(page.locator('#updateLater')).toHaveCount(0);
    await expect(dialog.locator('.update-notes')).toHaveCount(0);
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    await page.goBack().catch(() => undefined);
    await expect(page.locator('#updateMask')).toHaveCount(1);
    await page.locator('#updateNow').click();
    await expect.poll(async () => (await recorded(page)).calls).toEqual([{ cmd: 'downloadUpdate', args: SHELL_URL }]);
    await expect(page.locator('#updateMask')).toHaveCount(1);
    expect((await recorded(page)).opened).toEqual([]);
  });

  test('plain web: no automatic check; the card shows the web build and no button', async ({ page }) => {
    const checks: string[] = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/api/update/check')) checks.push(r.url());
    });
    await open(page, base, { kind: 'web' });
    await page.clock.runFor(10_000);
    await page.locator('.nav-btn[data-tab="settings"]').click();
    await expect(page.locator('#appVersionLine')).toHaveText('当前版本：1.2.1+bd41987 / web');
    await expect(page.locator('#checkUpdateBtn')).toBeHidden();
    expect(checks).toEqual([]);
  });
});
