import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test, type BrowserContext, type Page } from '@playwright/test';
import { needsService, repoRoot, type RunningService, serviceBuilt, startService } from './service';

// The mine tab's account forms and cloud copy against the real service on 127.0.0.1: the
// built app is served by the service, so every call is the page's own, same-origin.

/**
 * The captcha's answer read back from its picture, as the service's own tests do: each
 * character is drawn as one stroke path from the service's glyph table.
 */
const glyphs: Map<string, string> = (() => {
  const source = readFileSync(join(repoRoot, 'service', 'src', 'handlers', 'captcha.cpp'), 'utf8');
  const table = new Map<string, string>();
  for (const m of source.matchAll(/\{'(.)',\s*"([^"]+)"\}/g)) table.set(m[2]!, m[1]!);
  return table;
})();

function captchaAnswer(svg: string): string {
  let answer = '';
  for (const m of svg.matchAll(/scale\([^)]*\)" d="([^"]+)"/g)) answer += glyphs.get(m[1]!) ?? '?';
  return answer;
}

/** Every session token the service hands to the page, read from its answers. */
function collectTokens(page: Page): string[] {
  const tokens: string[] = [];
  page.on('response', async (r) => {
    if (!r.url().includes('/api/mine/')) return;
    const header = r.headers()['x-session-token'];
    if (header) tokens.push(header);
    try {
      const body = (await r.json()) as { sessionToken?: string };
      if (body.sessionToken) tokens.push(body.sessionToken);
    } catch {
      /* not JSON */
    }
  });
  return tokens;
}

async function open(page: Page, base: string, storage: Record<string, string> = {}): Promise<string[]> {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && m.text().startsWith('GLOBAL_ERR_STACK')) errors.push(m.text());
  });
  await page.addInitScript((seed) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    localStorage.setItem('orlune_guide_seen_v1', 'true');
    for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, v);
  }, storage);
  await page.goto(base);
  await page.locator('#header-logo').click();
  await expect(page.locator('#mineBody')).toHaveAttribute('aria-busy', 'false');
  return errors;
}

const stored = (page: Page, key: string) =>
  page.evaluate((k) => {
    const t = localStorage.getItem(k);
    return t === null ? undefined : (JSON.parse(t) as unknown);
  }, key);

type Mine = { anonId: string; username?: string; numId?: string | null; inviteCode?: string | null };
const mineOf = async (page: Page) => (await stored(page, 'orlune_mine_v1')) as Mine;

/** Waits for a passing message with exactly that text. */
async function toast(page: Page, text: string): Promise<void> {
  const exact = new RegExp('^' + text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$');
  await expect(page.locator('.toast').filter({ hasText: exact }).first()).toBeVisible();
}

async function fillAccount(page: Page, name: string, password: string): Promise<void> {
  await page.locator('#mineUser').fill(name);
  await page.locator('#minePwd').fill(password);
}

let seq = 0;
const uniqueName = (prefix: string) => `${prefix}${process.pid % 10000}x${Date.now() % 100000}x${seq++}`;

test.describe('mine tab against the service', () => {
  test.skip(!serviceBuilt, needsService);

  let service: RunningService | null = null;
  let base = '';

  test.beforeAll(async () => {
    // Three wrong passwords lock an account, so the lock can be met quickly.
    service = await startService({ args: () => ['--login-attempts', '3', '--password-hashes', '1'] });
    base = service.base;
  });

  test.afterAll(async () => {
    await service?.stop();
  });

  test('register, rename, change the password, sign out and in, reset it with the captcha', async ({ page }) => {
    test.setTimeout(120_000);
    const tokens = collectTokens(page);
    const errors = await open(page, base);
    const scheduleBefore = await stored(page, 'orlune_schedule_v1');
    const name = uniqueName('mum');

    await fillAccount(page, name, '  abc12345 ');
    await page.locator('#mineBindAcct').click();
    await toast(page, '账号已设置：' + name);
    await expect(page.locator('#mineAcctTitle')).toHaveText('账号：' + name);
    await expect.poll(async () => (await mineOf(page)).numId).toMatch(/^\d+$/);
    const account = await mineOf(page);
    expect(account.username).toBe(name);
    await expect(page.locator('#inviteCard')).toContainText(String(account.inviteCode));

    // Rename: too short is refused here, then the service takes the new name.
    await page.locator('#mineRenameBtn').click();
    await page.locator('#mineNewName').fill('ab');
    await page.locator('#mineRenameOk').click();
    await toast(page, '用户名至少 3 位');
    const renamed = uniqueName('mama');
    await page.locator('#mineNewName').fill(renamed);
    await page.locator('#mineRenameOk').click();
    await toast(page, '已改名为 ' + renamed);
    await expect(page.locator('#mineAcctTitle')).toHaveText('账号：' + renamed);
    await expect(page.locator('#mineRenameBox')).toBeHidden();

    // Change the password: a wrong current one keeps the box and what was typed.
    await page.locator('#minePwdBtn').click();
    await page.locator('#mineCurPwd').fill('wrong999');
    await page.locator('#mineNewPwd').fill('new12345');
    await page.locator('#minePwdOk').click();
    await toast(page, '当前密码错误');
    await expect(page.locator('#mineCurPwd')).toHaveValue('wrong999');
    await expect(page.locator('#mineNewPwd')).toHaveValue('new12345');
    await page.locator('#mineCurPwd').fill('abc12345');
    await page.locator('#minePwdOk').click();
    await toast(page, '密码已修改');
    await expect(page.locator('#minePwdBox')).toBeHidden();

    // Sign out: a new guest id, the records stay, the signed-out form is back.
    await page.locator('#mineLogoutBtn').click();
    await toast(page, '已退出登录');
    await expect(page.locator('#mineAcctTitle')).toHaveText('账号');
    const guest = await mineOf(page);
    expect(guest.anonId).not.toBe(account.anonId);
    expect(guest.anonId).toMatch(/^[A-Z2-9]{8}$/);
    expect(guest.username).toBe('');
    expect(guest.numId).toBeNull();
    expect(await stored(page, 'orlune_schedule_v1')).toEqual(scheduleBefore);

    // A wrong password keeps what was typed; the right one takes the account's id again.
    await fillAccount(page, renamed, 'abc12345');
    await page.locator('#mineLoginAcct').click();
    await toast(page, '用户名或密码错误');
    await expect(page.locator('#mineUser')).toHaveValue(renamed);
    await expect(page.locator('#minePwd')).toHaveValue('abc12345');
    await page.locator('#minePwd').fill('new12345');
    await page.locator('#mineLoginAcct').click();
    await toast(page, '登录成功');
    await expect(page.locator('#mineAcctTitle')).toHaveText('账号：' + renamed);
    expect((await mineOf(page)).anonId).toBe(account.anonId);

    // Reset with the captcha, signed out.
    await page.locator('#mineLogoutBtn').click();
    await expect(page.locator('#mineAcctTitle')).toHaveText('账号');
    const firstCaptcha = page.waitForResponse((r) => r.url().includes('/api/mine/captcha'));
    await page.locator('#mineForgotBtn').click();
    const svg1 = ((await (await firstCaptcha).json()) as { svg: string }).svg;
    const picture = page.locator('#mineCaptchaImg');
    await expect(picture).toHaveAttribute('src', /^data:image\/svg\+xml;charset=utf-8,%3Csvg/);
    // The picture is an image, never markup in the page.
    await expect(page.locator('#mineResetBox svg')).toHaveCount(0);
    const last4 = String(account.numId).slice(-4);
    await page.locator('#mineResetUser').fill(renamed);
    await page.locator('#mineResetNum').pressSequentially('12a34');
    await expect(page.locator('#mineResetNum')).toHaveValue('1234');
    await page.locator('#mineResetNum').fill(last4);
    await page.locator('#mineResetPwd').fill('reset789');
    const wrong = captchaAnswer(svg1) === 'AAAA' ? 'BBBB' : 'AAAA';
    await page.locator('#mineCaptchaAnswer').fill(wrong);
    const secondCaptcha = page.waitForResponse((r) => r.url().includes('/api/mine/captcha'));
    await page.locator('#mineResetBtn').click();
    await toast(page, '图形码错误或已失效，请刷新重试');
    const svg2 = ((await (await secondCaptcha).json()) as { svg: string }).svg;
    await expect(page.locator('#mineCaptchaAnswer')).toHaveValue('');
    await expect(page.locator('#mineResetUser')).toHaveValue(renamed);
    await expect(page.locator('#mineResetPwd')).toHaveValue('reset789');
    await expect(picture).toHaveAttribute('src', 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg2));
    await page.locator('#mineCaptchaAnswer').fill(captchaAnswer(svg2).toLowerCase());
    await page.locator('#mineResetBtn').click();
    await toast(page, '密码已重置，请用新密码登录');
    await expect(page.locator('#mineResetBox')).toBeHidden();

    await fillAccount(page, renamed, 'reset789');
    await page.locator('#mineLoginAcct').click();
    await toast(page, '登录成功');

    // The session token is never kept in local storage.
    expect(tokens.length).toBeGreaterThan(0);
    const everything = await page.evaluate(() => Object.values(localStorage).join('\n'));
    for (const t of tokens) expect(everything).not.toContain(t);
    expect(errors).toEqual([]);
  });

  test('a missing service, a time-out and a locked account each say so and keep what was typed', async ({ page }) => {
    test.setTimeout(90_000);
    await page.clock.install();
    await open(page, base);
    const name = uniqueName('dad');
    await fillAccount(page, name, 'abc12345');
    await page.locator('#mineBindAcct').click();
    await toast(page, '账号已设置：' + name);
    await page.locator('#mineLogoutBtn').click();
    await expect(page.locator('#mineAcctTitle')).toHaveText('账号');

    const expectTyped = async (password: string) => {
      await expect(page.locator('#mineUser')).toHaveValue(name);
      await expect(page.locator('#minePwd')).toHaveValue(password);
      await expect(page.locator('#mineLoginAcct')).toBeEnabled();
    };

    // No service: the connection is refused.
    await page.route('**/api/mine/**', (route) => route.abort('connectionrefused'));
    await fillAccount(page, name, 'abc12345');
    await page.locator('#mineLoginAcct').click();
    await toast(page, '无法连接服务，请检查网络后重试');
    await expectTyped('abc12345');

    // A service that never answers: the call gives up after its time limit.
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    let held = 0;
    await page.route('**/api/mine/login', () => {
      held++;
    });
    await page.locator('#mineLoginAcct').click();
    await expect.poll(() => held).toBe(1);
    await page.clock.runFor(20_001);
    await toast(page, '服务响应超时，请稍后重试');
    await expectTyped('abc12345');
    await page.unrouteAll({ behavior: 'ignoreErrors' });

    // Three wrong passwords lock the account for a while.
    for (let i = 0; i < 3; i++) {
      await page.locator('#minePwd').fill('wrong00' + i);
      const answered = page.waitForResponse((r) => r.url().endsWith('/api/mine/login'));
      await page.locator('#mineLoginAcct').click();
      await answered;
    }
    await page.locator('#minePwd').fill('abc12345');
    await page.locator('#mineLoginAcct').click();
    await toast(page, '尝试次数过多，账号已暂时锁定，请 15 分钟后再试');
    await expectTyped('abc12345');
    expect((await mineOf(page)).username).toBe('');
  });

  test('push on one device and pull on another: the records arrive whole, repaired, and a failed pull changes nothing', async ({
    browser,
  }) => {
    test.setTimeout(150_000);
    const a: BrowserContext = await browser.newContext({ baseURL: base });
    const b: BrowserContext = await browser.newContext({ baseURL: base });
    try {
      const pageA = await a.newPage();
      const tokens = collectTokens(pageA);
      const pushed: string[] = [];
      pageA.on('request', (r) => {
        if (r.url().endsWith('/api/mine/data') && r.method() === 'POST') pushed.push(r.postData() ?? '');
      });
      const tasksA = [{ id: 't1', name: '练琴30分钟', target: '每天', emoji: '🎹' }];
      const history = [
        { date: '2026-12-13', name: '数学', total: 50, distract: 1, score: 92, start: '19:00', end: '19:50', note: '' },
      ];
      await open(pageA, base, {
        orlune_tasks_v1: JSON.stringify(tasksA),
        // An alarm as an older version stored it: the pull fills in what is missing.
        orlune_alarms_v1: JSON.stringify([{ time: '07:10', content: '起床' }]),
        orlune_profile_v1: JSON.stringify({ name: '小满', gender: '女' }),
        orlune_companion_v1_history: JSON.stringify(history),
        orlune_companion_v1_history_cleaned: '1',
      });
      const name = uniqueName('fam');
      await fillAccount(pageA, name, 'abc12345');
      await pageA.locator('#mineBindAcct').click();
      await toast(pageA, '账号已设置：' + name);
      await pageA.locator('#mineSyncCloud').click();
      await toast(pageA, '已同步到云端');
      expect(pushed).toHaveLength(14);
      const kinds = pushed.map((p) => (JSON.parse(p) as { kind: string }).kind);
      expect(kinds).not.toContain('mine');
      for (const t of tokens) for (const body of pushed) expect(body).not.toContain(t);
      const pushedData = (kind: string) =>
        (JSON.parse(pushed.find((p) => (JSON.parse(p) as { kind: string }).kind === kind)!) as { data: unknown }).data;

      // The second device has its own records until it pulls.
      const pageB = await b.newPage();
      const dialogs: string[] = [];
      let accept = false;
      pageB.on('dialog', async (d) => {
        dialogs.push(d.message());
        if (accept) await d.accept();
        else await d.dismiss();
      });
      const ownTasks = [{ id: 't9', name: '旧任务', target: '', emoji: '📌' }];
      await open(pageB, base, { orlune_tasks_v1: JSON.stringify(ownTasks) });
      await fillAccount(pageB, name, 'abc12345');
      await pageB.locator('#mineLoginAcct').click();
      await toast(pageB, '登录成功');

      // Refused: nothing asked of the service, nothing changed.
      await pageB.locator('#minePullCloud').click();
      expect(dialogs).toEqual(['从云端拉取将覆盖本地已保存的日程、任务等内容，确定继续？']);
      expect(await stored(pageB, 'orlune_tasks_v1')).toEqual(ownTasks);

      // Every item call fails: the device's records stay as they were.
      accept = true;
      await pageB.route('**/api/mine/data?**', (route) => route.abort('connectionrefused'));
      await pageB.locator('#minePullCloud').click();
      await toast(pageB, '拉取失败，本机数据未改动，请稍后重试');
      expect(await stored(pageB, 'orlune_tasks_v1')).toEqual(ownTasks);
      await pageB.unrouteAll({ behavior: 'ignoreErrors' });

      // Profile, companion run and others that were null on the first device count as empty.
      await pageB.locator('#minePullCloud').click();
      const withData = pushed.filter((p) => (JSON.parse(p) as { data: unknown }).data !== null).length;
      await toast(pageB, `已从云端拉取 ${withData} 项数据`);
      expect(await stored(pageB, 'orlune_tasks_v1')).toEqual(tasksA);
      expect(await stored(pageB, 'orlune_schedule_v1')).toEqual(pushedData('schedule'));
      expect(await stored(pageB, 'orlune_alarms_v1')).toEqual([
        { time: '07:10', content: '起床', enabled: true, repeat: 'daily' },
      ]);
      expect(await stored(pageB, 'orlune_profile_v1')).toEqual({ name: '小满', gender: '女' });
      expect(await stored(pageB, 'orlune_companion_v1_history')).toEqual(history);
      // The views show the pulled records at once, and after a reload.
      await expect(pageB.locator('#subTitle')).toContainText('小满');
      await pageB.locator('.nav-btn[data-tab="today"]').click();
      await expect(pageB.locator('#taskList')).toContainText('练琴30分钟');
      await pageB.reload();
      await expect(pageB.locator('#taskList')).toContainText('练琴30分钟');
      await expect(pageB.locator('#todayAlarms')).toContainText('起床');
    } finally {
      await a.close();
      await b.close();
    }
  });
});
