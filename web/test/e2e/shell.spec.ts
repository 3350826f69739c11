import { expect, test } from '@playwright/test';
import { openApp, storedJson } from './helpers';

const PROFILE = JSON.stringify({
  name: '苗苗',
  gender: '男',
  birthday: '2018-01-07',
  startDate: '2025-07-09',
  stage: '2026暑假二升三',
});

test.describe('shell', () => {
  test('header: profile line, badges, date badge with a running clock', async ({ page }) => {
    const errors = await openApp(page, { storage: { orlune_profile_v1: PROFILE } });
    await expect(page.locator('#subTitle')).toHaveText('🧑 苗苗 · 男 · 8岁 · 始于2025.07.09 · 2026暑假二升三');
    // Default schedule: 学习 210 min, 运动 60, 娱乐 160, 休息 180 (21:00 alone counts nothing) → 34/10/26/30.
    await expect(page.locator('#catBadges .cat-badge')).toHaveText(['学习34%', '运动10%', '娱乐26%', '休息30%']);
    // 2025-07-09 → 2026-12-14 is 523 days later; the start day is day 1.
    await expect(page.locator('#dateBadge')).toContainText('进入时光机 · 已陪伴你 524 天');
    await expect(page.locator('#clock')).toHaveText(/^09:30:\d\d$/);
    // Pause the page clock so that real time passing during the test cannot move it.
    await page.clock.pauseAt(new Date('2026-12-14T09:31:00+08:00'));
    await page.clock.runFor(1000);
    await expect(page.locator('#clock')).toHaveText('09:31:01');
    await page.clock.runFor(2000);
    await expect(page.locator('#clock')).toHaveText('09:31:03');
    await expect(page).toHaveTitle('Orlune - 家长的养育成长助手');
    expect(errors).toEqual([]);
  });

  test('tabs: navigation, profile line, date badge and logo switch panels', async ({ page }) => {
    await openApp(page, { storage: { orlune_profile_v1: PROFILE } });
    const active = page.locator('.tab-panel.active');
    await expect(active).toHaveAttribute('id', 'tab-today');
    await expect(page.locator('.nav-btn')).toHaveText(['🏠今日', '🍱食谱', '🤝学伴', '📋计划', '⚙️设置']);
    for (const [key, id] of [
      ['check', 'tab-check'],
      ['timer', 'tab-timer'],
      ['read', 'tab-read'],
      ['settings', 'tab-settings'],
      ['today', 'tab-today'],
    ]) {
      await page.locator(`.nav-btn[data-tab="${key}"] .nav-icon`).click();
      await expect(active).toHaveAttribute('id', id!);
      await expect(page.locator('.nav-btn.active')).toHaveAttribute('data-tab', key!);
      // A tab whose code loads on first entry is shown once it is drawn.
      await expect(active).not.toHaveAttribute('aria-busy', 'true');
      const shown = await page.$$eval('.tab-panel', (els) =>
        els.filter((e) => getComputedStyle(e).display !== 'none').map((e) => e.id),
      );
      expect(shown).toEqual([id]);
    }
    await page.locator('#dateBadge').click();
    await expect(active).toHaveAttribute('id', 'tab-growth');
    await expect(page.locator('.nav-btn.active')).toHaveCount(0);
    await page.locator('#header-logo').click();
    await expect(active).toHaveAttribute('id', 'tab-mine');
    await page.locator('#subTitle').click();
    await expect(active).toHaveAttribute('id', 'tab-settings');
    await page.evaluate(() => window.switchTab('nope'));
    await expect(page.locator('.tab-panel.active')).toHaveCount(0);
  });

  test('a tab whose code is still on its way says it is loading and shows none of its controls', async ({ page }) => {
    let arrive!: () => void;
    const held = new Promise<void>((resolve) => (arrive = resolve));
    await page.route(/\/assets\/tab-[\w-]+\.js$/, async (route) => {
      await held;
      await route.continue();
    });
    await openApp(page);
    await page.locator('.nav-btn[data-tab="check"]').click();
    const panel = page.locator('#tab-check');
    await expect(panel).toHaveAttribute('aria-busy', 'true');
    await expect(page.locator('#healthCard')).toBeHidden();
    await expect(page.locator('.tab-status:visible')).toHaveText('加载中…');
    arrive();
    await expect(page.locator('#hSave')).toBeVisible();
    await expect(panel).not.toHaveAttribute('aria-busy', 'true');
    await expect(page.locator('.tab-status:visible')).toHaveCount(0);
  });

  test('a tab whose code could not be fetched says so, and the next tap fetches it again', async ({ page }) => {
    // The diet tab's chunk (the one that lists the breakfasts) cannot be had until the network is back.
    let offline = true;
    await page.route(/\/assets\/tab-[\w-]+\.js$/, async (route) => {
      const response = await route.fetch();
      const diet = (await response.text()).includes('recBreakfast');
      if (diet && offline) await route.abort('internetdisconnected');
      else await route.fulfill({ response });
    });
    await openApp(page);
    await page.locator('.nav-btn[data-tab="check"]').click();
    await expect(page.locator('.toast')).toContainText('页面加载失败，请检查网络后重试');
    const panel = page.locator('#tab-check');
    await expect(panel).not.toHaveAttribute('aria-busy', 'true');
    // The panel says so too, and shows none of its controls, which would do nothing.
    await expect(page.locator('#hSave')).toBeHidden();
    await expect(page.locator('.tab-status:visible')).toHaveText('页面加载失败，请检查网络后重试');
    offline = false;
    await page.locator('.nav-btn[data-tab="today"]').click();
    await page.locator('.nav-btn[data-tab="check"]').click();
    await expect(page.locator('#tab-check')).not.toHaveAttribute('aria-busy', 'true');
    await expect(page.locator('#recBreakfast .rec-item').first()).toBeVisible();
    await expect(page.locator('.tab-status:visible')).toHaveCount(0);
  });

  test('themes and large text apply, persist, and outline cards only in high contrast', async ({ page }) => {
    await openApp(page);
    await expect(page.locator('#themeBtns [data-theme]')).toHaveCount(3);
    await expect(page.locator('#themeBtns .active')).toHaveCount(0);
    const card = page.locator('#dataMgmtCard');
    await page.locator('[data-theme="hi"]').click();
    await expect(card).toHaveCSS('outline-style', 'solid');
    await expect(page.locator('html')).toHaveCSS('--accent', '#facc15');
    await page.locator('[data-theme="warm"]').click();
    await expect(card).toHaveCSS('outline-style', 'none');
    await page.locator('[data-theme="cool"]').click();
    await page.locator('#fontBtn').click();
    await expect(page.locator('html')).toHaveClass(/big-font/);
    expect(await storedJson(page, 'orlune_theme_v1')).toBe('cool');
    expect(await storedJson(page, 'orlune_fontsize_v1')).toBe(true);

    await page.reload();
    await expect(page.locator('[data-theme="cool"]')).toHaveClass(/active/);
    await expect(page.locator('html')).toHaveCSS('--bg', '#f0f9ff');
    await expect(page.locator('html')).toHaveClass(/big-font/);
    await expect(page.locator('#fontBtn')).toHaveClass(/active/);
    await page.locator('#fontBtn').click();
    expect(await storedJson(page, 'orlune_fontsize_v1')).toBe(false);
  });

  test('a theme stored under the legacy key is moved and applied', async ({ page }) => {
    await openApp(page, { storage: { undefined: '"hi"' } });
    await expect(page.locator('[data-theme="hi"]')).toHaveClass(/active/);
    expect(
      await page.evaluate(() => [localStorage.getItem('undefined'), localStorage.getItem('orlune_theme_v1')]),
    ).toEqual([null, '"hi"']);
  });

  test('toasts stay for their time, close on click, and a refused write is reported once', async ({ page }) => {
    await openApp(page);
    await page.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException('full', 'QuotaExceededError');
      };
    });
    // Two refused writes, one message.
    await page.locator('#fontBtn').click();
    await page.locator('[data-theme="cool"]').click();
    const toast = page.locator('.toast');
    await expect(toast).toHaveText('存储空间不足，最近的更改未能保存');
    await expect(toast).toHaveCount(1);
    await page.clock.runFor(3200 + 120 * 16 + 300);
    await expect(toast).toHaveCount(0);
    // The in-memory state still changed.
    await expect(page.locator('html')).toHaveClass(/big-font/);
  });
});

test.describe('corrupt storage', () => {
  const garbage = ['{not json', 'null', '12', '"text"', '[null, 3, "x"]', '{"a": {"b": []}}'];
  const keys = [
    'orlune_schedule_v1',
    'orlune_tasks_v1',
    'orlune_alarms_v1',
    'orlune_taskcheck_v1',
    'orlune_reading_v1',
    'orlune_milestone_v1',
    'orlune_shortterm_v1',
    'orlune_readingplans_v1',
    'orlune_plans_v1',
    'orlune_planlogs_v1',
    'orlune_profile_v1',
    'orlune_companion_v1',
    'orlune_recipe_v1',
    'orlune_mine_v1',
    'orlune_theme_v1',
    'orlune_fontsize_v1',
  ];
  for (const value of garbage) {
    test(`every key holding ${value} still starts the page`, async ({ page }) => {
      const errors = await openApp(page, { storage: Object.fromEntries(keys.map((k) => [k, value])) });
      await expect(page.locator('#dateBadge')).toContainText('已陪伴你');
      await expect(page.locator('#catBadges .cat-badge')).toHaveCount(4);
      await expect(page.locator('#tab-today')).toHaveClass(/active/);
      // The Today tab is drawn: its check-in card names today's date.
      await expect(page.locator('#checkDateTag')).toHaveText('2026-12-14 周一');
      await page.locator('.nav-btn[data-tab="settings"]').click();
      await expect(page.locator('#dataMgmtCard')).toBeVisible();
      expect(errors).toEqual([]);
      expect(((await storedJson(page, 'orlune_mine_v1')) as { anonId: string }).anonId).toHaveLength(8);
    });
  }

  test('a page without usable localStorage still starts', async ({ page }) => {
    await page.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', {
        get() {
          throw new DOMException('denied', 'SecurityError');
        },
      });
    });
    const errors = await openApp(page, { guideSeen: false });
    await expect(page.locator('#dateBadge')).toContainText('已陪伴你');
    await expect(page.locator('.toast')).toHaveText('存储空间不足，最近的更改未能保存');
    expect(errors).toEqual([]);
  });
});
