import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import { answerDialogs, openApp } from './helpers';
import { needsService, serviceBinary, serviceBuilt, startService, type RunningService } from './service';

// Notices and feedback against the real service: notices are posted and feedback answered with
// the service's operator command on its database, as the maker does.

const ID = 'NTCE2345';

function admin(service: RunningService, ...args: string[]): string {
  return execFileSync(serviceBinary, ['admin', '--database', 'sqlite:' + join(service.dir, 'orlune.db'), ...args], {
    encoding: 'utf8',
  });
}

async function openMine(page: Page, base: string): Promise<string[]> {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && m.text().startsWith('GLOBAL_ERR_STACK')) errors.push(m.text());
  });
  await page.addInitScript((id) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    localStorage.setItem('orlune_guide_seen_v1', 'true');
    localStorage.setItem('orlune_mine_v1', JSON.stringify({ anonId: id, firstUseDate: Date.now() }));
  }, ID);
  await page.goto(base);
  await page.locator('#header-logo').click();
  await expect(page.locator('#tab-mine')).not.toHaveAttribute('aria-busy', 'true');
  return errors;
}

test.describe('notices and feedback against the real service', () => {
  test.skip(!serviceBuilt, needsService);
  test.describe.configure({ mode: 'serial' });

  let service: RunningService;

  test.beforeAll(async () => {
    service = await startService();
  });
  test.afterAll(async () => {
    await service?.stop();
  });

  test('notices: summaries, detail by id, the list with cleaned markup, clearing hides only the user’s own', async ({
    page,
  }) => {
    admin(
      service,
      'notify',
      '--title',
      '全站公告：新版本上线',
      '--body-html',
      '<p>欢迎<b>使用</b>新功能</p><img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script><a href="javascript:window.__pwned=3">链接</a>',
    );
    const dialogs = answerDialogs(page);
    const errors = await openMine(page, service.base);

    // The device announced itself to read its notices; now the maker can write to it.
    const lines = page.locator('#mineNoticeSummary .ym-sum-line');
    await expect(lines).toHaveText(['全站公告：新版本上线']);
    admin(
      service,
      'notify',
      '--to',
      ID,
      '--title',
      '你的反馈有回复了',
      '--body-html',
      '<script>window.__pwned=4</script><p> </p>',
      '--body',
      '纯文本正文 <b>不是标记</b>',
    );
    await page.locator('.nav-btn[data-tab="today"]').click();
    await page.locator('#header-logo').click();

    // Newest first; a line opens its detail without the list.
    await expect(lines).toHaveText(['你的反馈有回复了', '全站公告：新版本上线']);
    await lines.first().click();
    const box = page.getByRole('dialog', { name: '🔔 通知详情' });
    await expect(box).toBeVisible();
    // Its markup cleaned to nothing, so the plain body shows, as text.
    await expect(box.locator('.ym-notice-body')).toHaveText('纯文本正文 <b>不是标记</b>');
    await expect(box.locator('.ym-close')).toBeFocused();

    await box.getByRole('button', { name: '查看全部 2 条 ›' }).click();
    const list = page.getByRole('dialog', { name: '🔔 通知' });
    await expect(list.locator('.ym-notice')).toHaveCount(2);
    const cleaned = list.locator('.ym-notice').nth(1).locator('.ym-notice-body');
    await expect(cleaned.locator('b')).toHaveText('使用');
    expect(await cleaned.innerHTML()).not.toMatch(/script|onerror|javascript:/);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();

    // A click on a notice opens its detail; Escape closes and focus goes back to the entry.
    await list.locator('.ym-notice').nth(1).click();
    await expect(page.getByRole('dialog', { name: '🔔 通知详情' })).toContainText('全站公告：新版本上线');
    await page.keyboard.press('Escape');
    await expect(page.locator('.ym-mask')).toHaveCount(0);

    await page.locator('#mineNoticeEntry').click();
    await expect(list.locator('.ym-notice')).toHaveCount(2);
    await list.getByRole('button', { name: '🗑 清空通知' }).click();
    await expect(page.locator('.toast', { hasText: '已清空通知' })).toBeVisible();
    await expect(list.locator('.ym-notice')).toHaveCount(1);
    await expect(list.locator('.ym-notice-title')).toHaveText('全站公告：新版本上线');
    expect(dialogs).toEqual(['confirm:清空后这些通知仅对你隐藏（全站公告仍保留），确定继续？']);
    await expect(lines).toHaveText(['全站公告：新版本上线']);

    // A click on the mask outside the box closes it, and focus returns to the entry.
    await page.locator('.ym-mask').click({ position: { x: 5, y: 5 } });
    await expect(page.locator('.ym-mask')).toHaveCount(0);
    await expect(page.locator('#mineNoticeEntry')).toBeFocused();
    expect(errors).toEqual([]);
  });

  test('feedback: refused under 2 characters, sent, shown as the last one, then with the maker’s answer', async ({
    page,
  }) => {
    const errors = await openMine(page, service.base);
    const summary = page.locator('#mineFeedbackSummary');
    await expect(summary).toHaveText('还没有提交过，点此反馈');
    await summary.getByRole('button').click();
    const box = page.getByRole('dialog', { name: '💬 我的反馈' });
    await expect(box.locator('.ym-last-box')).toContainText('还没有提交过反馈');

    await box.getByLabel('内容').fill(' 好 ');
    await box.getByRole('button', { name: '提交反馈' }).click();
    await expect(box.locator('#fbMsg')).toHaveText('内容至少 2 字');
    expect(admin(service, 'feedback', 'list', '--all').trim()).toBe('');

    const content = '周报里希望能看到每天的阅读分钟数，谢谢！';
    await box.getByLabel('类型').selectOption({ label: 'Bug' });
    await box.getByLabel('内容').fill(content);
    await box.getByLabel('联系方式（选填）').fill('  wx: parent01 ');
    await box.getByRole('button', { name: '提交反馈' }).click();
    await expect(box.locator('#fbMsg')).toHaveText('已提交，感谢反馈！');
    // Drawn anew with the new feedback as the last one, and an empty form.
    await expect(box.locator('.ym-last-box')).toContainText('最后一条 待处理');
    await expect(box.locator('.ym-last-content')).toHaveText(content);
    await expect(box.getByLabel('内容')).toHaveValue('');
    await expect(summary).toHaveText('待处理 ' + [...content].slice(0, 16).join(''));

    const stored = admin(service, 'feedback', 'list').trim().split('\n');
    expect(stored).toHaveLength(1);
    const sent = JSON.parse(stored[0]!) as { id: number; type: string; content: string; contact: string };
    expect(sent).toMatchObject({ type: 'bug', content, contact: 'wx: parent01' });

    admin(service, 'feedback', 'answer', String(sent.id), '--reply', '已排期，下个版本加上', '--status', 'rejected');
    // The Back gesture closes the dialog.
    await page.goBack();
    await expect(page.locator('.ym-mask')).toHaveCount(0);
    // Entering the tab anew loads the summaries anew.
    await page.locator('.nav-btn[data-tab="today"]').click();
    await page.locator('#header-logo').click();
    await expect(summary).toHaveText('已回复 ' + [...content].slice(0, 16).join(''));
    await page.locator('#mineFeedbackEntry').click();
    await expect(box.locator('.mi-label')).toHaveText('已回复');
    await expect(box.locator('.ym-reply')).toHaveText('官方回复：已排期，下个版本加上');
    expect(errors).toEqual([]);
  });
});

test.describe('feedback when the service fails', () => {
  type Setup = (page: Page) => Promise<void>;
  const announced = (page: Page) =>
    page.route('**/api/mine/register', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, sessionToken: 'tok-1' }) }),
    );
  const cases: Array<{ name: string; setup: Setup; wait?: boolean; message: string }> = [
    {
      name: 'no service at all',
      setup: async (page) => {
        await page.route('**/api/**', (route) => route.abort('connectionrefused'));
      },
      message: '网络错误，请稍后重试',
    },
    {
      name: 'a service that never answers',
      setup: async (page) => {
        await page.route('**/api/**', () => undefined);
      },
      wait: true,
      message: '服务响应超时，请稍后重试',
    },
    {
      name: 'a refusal with the service’s text',
      setup: async (page) => {
        await page.route('**/api/**', (route) =>
          route.fulfill({
            status: 400,
            contentType: 'application/json',
            body: '{"ok":false,"error":"invalid body","message":"内容最多 2000 字"}',
          }),
        );
        await announced(page);
      },
      message: '内容最多 2000 字',
    },
    {
      name: 'too many in a short time',
      setup: async (page) => {
        await page.route('**/api/**', (route) =>
          route.fulfill({
            status: 429,
            headers: { 'Retry-After': '120' },
            contentType: 'application/json',
            body: '{"ok":false,"error":"too many attempts","message":"尝试次数过多，请稍后再试"}',
          }),
        );
        await announced(page);
      },
      message: '提交过于频繁，请 2 分钟后再试',
    },
  ];

  for (const c of cases) {
    test(`${c.name}: a clear message, and what was typed stays`, async ({ page }) => {
      await c.setup(page);
      const errors = await openApp(page, {
        storage: { orlune_mine_v1: JSON.stringify({ anonId: 'FAIL2345', firstUseDate: 1 }) },
      });
      await page.locator('#header-logo').click();
      await expect(page.locator('#tab-mine')).not.toHaveAttribute('aria-busy', 'true');
      await page.locator('#mineFeedbackEntry').click();
      const box = page.getByRole('dialog', { name: '💬 我的反馈' });
      const typed = '打卡页面在平板上按钮太小了';
      await box.getByLabel('内容').fill(typed);
      await box.getByLabel('联系方式（选填）').fill('parent@example.com');
      await box.getByRole('button', { name: '提交反馈' }).click();
      if (c.wait) {
        await expect(box.locator('#fbMsg')).toHaveText('提交中…');
        await expect(box.getByRole('button', { name: '提交反馈' })).toBeDisabled();
        await page.clock.runFor(20_000);
      }
      await expect(box.locator('#fbMsg')).toHaveText(c.message);
      await expect(box.locator('#fbMsg')).toHaveClass(/ym-msg-error/);
      await expect(box.getByRole('button', { name: '提交反馈' })).toBeEnabled();
      await expect(box.getByLabel('内容')).toHaveValue(typed);

      // Closed and opened again, the form still holds it.
      await box.getByRole('button', { name: '关闭' }).click();
      await page.locator('#mineFeedbackEntry').click();
      await expect(box.getByLabel('内容')).toHaveValue(typed);
      await expect(box.getByLabel('联系方式（选填）')).toHaveValue('parent@example.com');
      if (!c.wait) {
        await expect(box.locator('.ym-last-box')).toHaveText('加载失败');
        await expect(page.locator('#mineNoticeSummary')).toHaveText('通知获取失败');
        await expect(page.locator('#mineFeedbackSummary')).toHaveText('反馈获取失败');
      }
      expect(errors).toEqual([]);
    });
  }
});
