import { existsSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';
import { answerDialogs, FIXED_NOW, openApp, storedJson } from './helpers';
import { DOUYIN_CLIENT_KEY, serviceBinary, startAccountService, type RunningService } from './accountService';

// Register, sign in and the WeChat / Douyin returns against the real service on 127.0.0.1,
// whose WeChat and Douyin are a fake speaking the providers' token endpoints.

const OWN_SCHEDULE = [{ time: '06:00-06:30', content: '我们自己的晨跑', emoji: '🏃', type: '运动' }];

let service: RunningService;

const guide = (page: Page) => page.locator('#guideOverlay');
const toast = (page: Page, text: string | RegExp) => page.locator('.toast', { hasText: text });
const mineRecord = (page: Page) => storedJson(page, 'orlune_mine_v1') as Promise<Record<string, unknown>>;

/** Records whether the guide card was ever put on the page. */
async function watchGuide(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const w = window as unknown as { guideEverShown: boolean };
    w.guideEverShown = false;
    new MutationObserver(() => {
      if (document.getElementById('guideOverlay')) w.guideEverShown = true;
    }).observe(document, { childList: true, subtree: true });
  });
}
const guideEverShown = (page: Page) =>
  page.evaluate(() => (window as unknown as { guideEverShown: boolean }).guideEverShown);

/** The session entry of the key store, as stored (sealed). */
const storedSession = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<unknown>((resolve) => {
        const open = indexedDB.open('orlune_sec');
        open.onsuccess = () => {
          const get = open.result.transaction('keys').objectStore('keys').get('st');
          get.onsuccess = () => resolve(get.result ?? null);
          get.onerror = () => resolve(null);
        };
        open.onerror = () => resolve(null);
      }),
  );

async function fillAccount(page: Page, name: string, pwd: string): Promise<void> {
  await page.locator('#guideUser').fill(name);
  await page.locator('#guidePwd').fill(pwd);
  await page.locator('#guideAgree').check();
}

/** Registers an account through the guide and starts with empty lists. */
async function registerThroughGuide(page: Page, name: string, pwd: string): Promise<void> {
  await openApp(page, { guideSeen: false, url: service.base + '/' });
  await fillAccount(page, name, pwd);
  await page.locator('#guideRegBtn').click();
  await expect(page.locator('#guideAcctStatus')).toHaveText(`注册成功：${name} ✓`);
}

test.describe('accounts through the guide, against the service', () => {
  test.skip(!existsSync(serviceBinary), `needs the built service at ${serviceBinary}; skipped until it exists`);
  test.describe.configure({ mode: 'serial' });

  test.beforeAll(async () => {
    service = await startAccountService(['--login-attempts', '3']);
  });
  test.afterAll(async () => {
    await service?.stop();
  });

  test('register keeps the guide open until 开始使用; the token is sealed in IndexedDB only', async ({ page }) => {
    await registerThroughGuide(page, 'mum01', ' abc123 ');
    await expect(toast(page, '注册成功：mum01，选好开局数据点「开始使用」')).toBeVisible();
    // The sign-in controls are gone, the card stays.
    for (const id of ['#guideUser', '#guidePwd', '#guideRegBtn', '#guideLoginBtn', '#guideWxBtn', '#guideDyBtn'])
      await expect(page.locator(id)).toBeHidden();
    await expect(guide(page)).toHaveClass(/show/);
    expect(await mineRecord(page)).toMatchObject({ username: 'mum01' });

    const session = (await storedSession(page)) as { c?: string } | null;
    expect(session?.c?.startsWith('C')).toBe(true);
    const everything = await page.evaluate(() => Object.values(localStorage).join('\n'));
    expect(everything).not.toMatch(/sessionToken|Bearer/);

    await page.getByRole('radio', { name: /空白数据/ }).click();
    await page.locator('#guideStartBtn').click();
    await expect(guide(page)).toHaveCount(0);
    expect(await storedJson(page, 'orlune_schedule_v1')).toEqual([]);
  });

  for (const hasData of [false, true]) {
    test(`sign-in finishes the guide by itself on a device ${hasData ? 'with' : 'without'} data`, async ({ page }) => {
      const errors = await openApp(page, {
        guideSeen: false,
        url: service.base + '/',
        storage: hasData ? { orlune_schedule_v1: JSON.stringify(OWN_SCHEDULE) } : {},
      });
      await fillAccount(page, ' mum01 ', 'abc123');
      await page.locator('#guideLoginBtn').click();
      await expect(toast(page, /^mum01，欢迎回来！/)).toBeVisible();
      await expect(guide(page)).toHaveCount(0);
      expect(await storedJson(page, 'orlune_guide_seen_v1')).toBe(true);
      expect(await storedJson(page, 'orlune_schedule_v1')).toEqual(hasData ? OWN_SCHEDULE : []);
      // The account refresh copied the account into the mine record.
      const mine = await mineRecord(page);
      expect(mine).toMatchObject({ username: 'mum01', wxBound: false, dyBound: false });
      expect(String(mine.numId)).toMatch(/^\d+$/);
      expect(typeof mine.createdAt).toBe('number');
      expect(errors).toEqual([]);
    });
  }

  test('refusals say why and keep what was typed: wrong password, locked account, no service', async ({ page }) => {
    await openApp(page, { guideSeen: false, url: service.base + '/' });
    await fillAccount(page, 'mum01', 'wrong999');
    for (let i = 0; i < 3; i++) {
      await page.locator('.toast').evaluateAll((els) => els.forEach((e) => e.remove()));
      await page.locator('#guideLoginBtn').click();
      await expect(toast(page, '用户名或密码错误')).toBeVisible();
      await expect(page.locator('#guideLoginBtn')).toBeEnabled();
    }
    await page.locator('#guideLoginBtn').click();
    await expect(toast(page, /^尝试次数过多，账号已暂时锁定，请 \d+ 分钟后再试$/)).toBeVisible();
    await expect(page.locator('#guideUser')).toHaveValue('mum01');
    await expect(page.locator('#guidePwd')).toHaveValue('wrong999');

    await page.route('**/api/mine/**', (r) => r.abort('connectionrefused'));
    for (const id of ['#guideRegBtn', '#guideLoginBtn']) {
      await page.locator('.toast').evaluateAll((els) => els.forEach((e) => e.remove()));
      await page.locator(id).click();
      await expect(toast(page, '无法连接服务，请检查网络后重试')).toBeVisible();
      await expect(page.locator(id)).toBeEnabled();
    }
    await expect(guide(page)).toHaveClass(/show/);
  });

  test('a WeChat return with a good state on a device with data signs in without showing the guide; the same return again does nothing', async ({
    page,
  }) => {
    await watchGuide(page);
    const url = `${service.base}/?code=ok-alice&state=st-good`;
    await openApp(page, {
      guideSeen: false,
      url,
      storage: {
        orlune_wxweb_state: JSON.stringify({ s: 'st-good', t: FIXED_NOW.getTime() - 60_000 }),
        orlune_schedule_v1: JSON.stringify(OWN_SCHEDULE),
      },
    });
    await expect(toast(page, /欢迎回来！/)).toBeVisible();
    expect(await mineRecord(page)).toMatchObject({ wxBound: true, wxEverLogin: true });
    expect(await storedJson(page, 'orlune_guide_seen_v1')).toBe(true);
    expect(await storedJson(page, 'orlune_schedule_v1')).toEqual(OWN_SCHEDULE);
    expect(await guideEverShown(page)).toBe(false);
    expect(page.url()).toBe(service.base + '/');
    expect(await page.evaluate(() => localStorage.getItem('orlune_wxweb_state'))).toBeNull();

    // The same address again: the state was used, nothing is exchanged a second time.
    await page.goto(url);
    await expect(page.locator('#header-title')).toBeVisible();
    expect(page.url()).toBe(service.base + '/');
    expect(service.providerCodes.filter((c) => c === 'ok-alice')).toHaveLength(1);
  });

  test('a new WeChat account on an empty device shows the guide to choose the starting data', async ({ page }) => {
    await openApp(page, {
      guideSeen: false,
      url: `${service.base}/?code=ok-hana&state=st-h`,
      storage: { orlune_wxweb_state: JSON.stringify({ s: 'st-h', t: FIXED_NOW.getTime() }) },
    });
    await expect(page.locator('#guideWxStatus')).toHaveText(/^已微信登录 ✓ 会员号 \d+$/);
    await expect(guide(page)).toHaveClass(/show/);
    await expect(page.locator('#guideWxBtn')).toBeHidden();
    await page.locator('#guideAgree').check();
    await page.locator('#guideStartBtn').click();
    await expect(guide(page)).toHaveCount(0);
    // The account read after the sign-in brings the nickname.
    await expect.poll(() => mineRecord(page)).toMatchObject({ wxBound: true, wxNick: '微信hana' });
  });

  for (const [name, stored] of [
    ['stale (11 minutes old)', { s: 'st-old', t: FIXED_NOW.getTime() - 11 * 60_000 }],
    ['missing', null],
    ['another state', { s: 'st-other', t: FIXED_NOW.getTime() - 60_000 }],
  ] as const) {
    test(`a WeChat return with a ${name} state is ignored and the guide shows`, async ({ page }) => {
      await openApp(page, {
        guideSeen: false,
        url: `${service.base}/?code=ok-mallory&state=st-old`,
        storage: stored ? { orlune_wxweb_state: JSON.stringify(stored) } : {},
      });
      await expect(guide(page)).toHaveClass(/show/);
      expect(page.url()).toBe(service.base + '/');
      expect(await page.evaluate(() => localStorage.getItem('orlune_wxweb_state'))).toBeNull();
      expect(service.providerCodes).not.toContain('ok-mallory');
      expect(await mineRecord(page)).not.toHaveProperty('wxBound', true);
    });
  }

  for (const [optOut, code] of [
    [true, 'ok-olga'],
    [false, 'ok-olga~2'],
  ] as const) {
    test(`the mini program's code is ${optOut ? 'dropped after WeChat sign-in was turned off' : 'taken'}`, async ({
      page,
    }) => {
      await openApp(page, {
        url: `${service.base}/?wxCode=${encodeURIComponent(code)}`,
        storage: {
          orlune_mine_v1: JSON.stringify({ anonId: 'GUESTAB2', firstUseDate: 1, wxEverLogin: true, wxOptOut: optOut }),
        },
      });
      if (optOut) {
        await expect(page.locator('#header-title')).toBeVisible();
        expect(page.url()).toBe(service.base + '/');
        expect(service.providerCodes).not.toContain(code);
        expect(await mineRecord(page)).toMatchObject({ anonId: 'GUESTAB2' });
      } else {
        await expect(toast(page, /^已微信登录 ✓/)).toBeVisible();
        expect(await mineRecord(page)).toMatchObject({ wxBound: true, wxEverLogin: true });
        expect(page.url()).toBe(service.base + '/');
      }
    });
  }

  test('Douyin on a narrow window leaves the page and comes back signed in', async ({ page }) => {
    await page.setViewportSize({ width: 400, height: 800 });
    let authorize: URL | null = null;
    await page.route('https://open.douyin.com/**', async (route) => {
      authorize = new URL(route.request().url());
      const back = `${service.base}/?dy_code=ok-erin&dy_state=${encodeURIComponent(authorize.searchParams.get('state')!)}`;
      await route.fulfill({ status: 302, headers: { location: back } });
    });
    await openApp(page, { guideSeen: false, url: service.base + '/' });
    await page.locator('#guideAgree').check();
    await page.locator('#guideDyBtn').click();
    // A new account on an empty device: the card comes back to choose the starting data.
    await expect(page.locator('#guideDyStatus')).toHaveText(/^已抖音登录 ✓ 会员号 \d+$/);
    await expect(guide(page)).toHaveClass(/show/);
    expect(authorize!.pathname).toBe('/platform/oauth/connect/');
    expect(Object.fromEntries(authorize!.searchParams)).toMatchObject({
      client_key: DOUYIN_CLIENT_KEY,
      response_type: 'code',
      scope: 'user_info',
      redirect_uri: service.base + '/api/douyin/callback',
    });
    expect(authorize!.searchParams.get('state')).toMatch(/^login\.[0-9a-z]+$/);
    await expect.poll(() => mineRecord(page)).toMatchObject({ dyBound: true, dyNick: '抖音erin' });
  });

  test('Douyin in the frame: the return page posts the code, the box closes, the device is signed in', async ({
    browser,
  }) => {
    // The framed authorization page is another site: the page's policy of the web deployment
    // does not allow framing it, so this test takes the policy away.
    const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    // Douyin's page first posts a code of its own (another origin: ignored), then goes on to
    // the return page on the site, which tells this page the code.
    await page.route('https://open.douyin.com/**', async (route) => {
      const u = new URL(route.request().url());
      const back = `${u.searchParams.get('redirect_uri')}?code=ok-fay&state=${encodeURIComponent(u.searchParams.get('state')!)}`;
      const forged = { type: 'orlune-douyin-code', code: 'ok-forged', state: u.searchParams.get('state') };
      await route.fulfill({
        contentType: 'text/html',
        body: `<script>parent.postMessage(${JSON.stringify(forged)}, '*');
          setTimeout(() => { location.href = ${JSON.stringify(back)}; }, 300);</script>`,
      });
    });
    await page.route(
      (u) => u.pathname === '/api/douyin/callback',
      async (route) => {
        const u = new URL(route.request().url());
        const message = {
          type: 'orlune-douyin-code',
          code: u.searchParams.get('code'),
          state: u.searchParams.get('state'),
        };
        await route.fulfill({
          contentType: 'text/html',
          body: `<script>parent.postMessage(${JSON.stringify(message)}, ${JSON.stringify(service.base)})</script>`,
        });
      },
    );
    await openApp(page, {
      guideSeen: false,
      url: service.base + '/',
      storage: { orlune_schedule_v1: JSON.stringify(OWN_SCHEDULE) },
    });
    await page.locator('#guideAgree').check();
    await page.locator('#guideDyBtn').click();
    await expect(page.locator('#oauthMask iframe[title="抖音授权"]')).toBeVisible();
    await expect(toast(page, /欢迎回来！/)).toBeVisible();
    await expect(page.locator('#oauthMask')).toHaveCount(0);
    expect(await mineRecord(page)).toMatchObject({ dyBound: true });
    expect(service.providerCodes).not.toContain('ok-forged');
    await context.close();
  });

  test('a WeChat already bound elsewhere: declining keeps the account, accepting re-binds', async ({ page }) => {
    test.slow(); // three devices, two registrations
    // The WeChat user "gina" signs in on some device first and so has an account of her own.
    await openApp(page, {
      url: `${service.base}/?code=ok-gina&state=st-g`,
      storage: { orlune_wxweb_state: JSON.stringify({ s: 'st-g', t: FIXED_NOW.getTime() }) },
    });
    await expect(toast(page, /^已微信登录 ✓/)).toBeVisible();
    const gina = (await mineRecord(page)).numId as string;

    for (const accept of [false, true]) {
      const context = await page.context().browser()!.newContext();
      const other = await context.newPage();
      const dialogs = answerDialogs(other, () => accept);
      await registerThroughGuide(other, accept ? 'bob02' : 'bob01', 'abc123');
      // The passing message sits over the button on a small window; it closes on a click.
      await other.locator('.toast').evaluateAll((els) => els.forEach((e) => e.remove()));
      await other.locator('#guideStartBtn').click();
      const bob = await mineRecord(other);
      await other.evaluate(
        (t) => localStorage.setItem('orlune_wxweb_state', JSON.stringify({ s: 'st-b', t })),
        FIXED_NOW.getTime(),
      );
      await other.goto(`${service.base}/?code=ok-gina~${accept ? 3 : 2}&state=st-b`);
      if (accept) {
        await expect(toast(other, '微信已改绑到当前账号 ✓')).toBeVisible();
        expect(await mineRecord(other)).toMatchObject({ anonId: bob.anonId, username: 'bob02', wxBound: true });
      } else {
        await expect(toast(other, '已保持当前账号，未改绑')).toBeVisible();
        expect(await mineRecord(other)).toMatchObject({ anonId: bob.anonId, username: 'bob01' });
        expect((await mineRecord(other)).wxBound).not.toBe(true);
      }
      expect(dialogs).toEqual([
        `confirm:该微信当前绑定其他账号（会员号尾号 ${gina.slice(-4)}）。改绑到当前账号后，原账号将失去微信登录（未注册账号的游客档将被回收）。确定改绑？`,
      ]);
      await context.close();
    }
  });
});
