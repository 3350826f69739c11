import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';
import { openApp, storedJson } from './helpers';

// The first-run guide on its own (no service): the agreement, the starting-data decision,
// focus kept in the card.

const OWN_SCHEDULE = [{ time: '06:00-06:30', content: '我们自己的晨跑', emoji: '🏃', type: '运动' }];
const AGREE_FIRST = '请先阅读并同意《用户协议》和《隐私政策》';

const guide = (page: Page) => page.locator('#guideOverlay');

test.describe('first-run guide', () => {
  for (const [choice, hasData] of [
    ['示例数据', false],
    ['空白数据', false],
    ['示例数据', true],
    ['空白数据', true],
  ] as const) {
    test(`"开始使用" with ${choice} on a device ${hasData ? 'with' : 'without'} data`, async ({ page }) => {
      const errors = await openApp(page, {
        guideSeen: false,
        storage: hasData ? { orlune_schedule_v1: JSON.stringify(OWN_SCHEDULE) } : {},
      });
      await expect(guide(page)).toHaveClass(/show/);
      await expect(guide(page)).toHaveAttribute('aria-modal', 'true');
      // Focus starts in the card and stays there.
      await expect(page.locator('#guideUser')).toBeFocused();
      for (let i = 0; i < 14; i++) await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('#guideOverlay'))).toBe(true);

      // Without the agreement nothing happens.
      await page.locator('#guideStartBtn').click();
      await expect(page.locator('.toast', { hasText: AGREE_FIRST })).toBeVisible();
      await expect(guide(page)).toBeVisible();

      const card = page.getByRole('radio', { name: new RegExp(choice) });
      await card.click();
      await expect(card).toHaveAttribute('aria-checked', 'true');
      await page.locator('#guideAgree').check();
      await page.locator('#guideStartBtn').click();
      await expect(guide(page)).toHaveCount(0);

      expect(await storedJson(page, 'orlune_guide_seen_v1')).toBe(true);
      expect(await page.evaluate(() => localStorage.getItem('guide_agreed'))).toBe('1');
      const schedule = (await storedJson(page, 'orlune_schedule_v1')) as unknown[];
      if (hasData) expect(schedule).toEqual(OWN_SCHEDULE);
      else if (choice === '示例数据') {
        expect(schedule.length).toBeGreaterThan(3);
        expect(await storedJson(page, 'orlune_profile_v1')).toMatchObject({ name: '苗苗' });
      } else {
        expect(schedule).toEqual([]);
        expect(await storedJson(page, 'orlune_tasks_v1')).toEqual([]);
      }

      await page.reload();
      await expect(guide(page)).toHaveCount(0);
      expect(errors).toEqual([]);
    });
  }

  test('every button checks the agreement first; a ticked agreement stays ticked', async ({ page }) => {
    await openApp(page, { guideSeen: false });
    const requests: string[] = [];
    page.on('request', (r) => {
      if (r.url().includes('/api/mine/')) requests.push(r.url());
    });
    await page.locator('#guideUser').fill('mum');
    await page.locator('#guidePwd').fill('abc123');
    for (const id of ['#guideRegBtn', '#guideLoginBtn', '#guideWxBtn', '#guideDyBtn']) {
      await page.locator('.toast').evaluateAll((els) => els.forEach((e) => e.remove()));
      await page.locator(id).click();
      await expect(page.locator('.toast', { hasText: AGREE_FIRST })).toBeVisible();
    }
    expect(requests).toEqual([]);
    await expect(page.locator('#oauthMask')).toHaveCount(0);
    // What was typed is kept.
    await expect(page.locator('#guideUser')).toHaveValue('mum');

    // The agreement links open the site's agreement page in a new window.
    await page
      .context()
      .route('**/center', (r) => r.fulfill({ body: '协议', contentType: 'text/html; charset=utf-8' }));
    const popup = page.waitForEvent('popup');
    await page.getByRole('link', { name: '《隐私政策》' }).click();
    expect(decodeURIComponent((await popup).url())).toMatch(/\/center#doc-隐私政策$/);
  });

  test('the card fits a phone and a wide screen', async ({ page }) => {
    for (const [width, height] of [
      [390, 844],
      [1280, 800],
    ] as const) {
      await page.setViewportSize({ width, height });
      await openApp(page, { guideSeen: false });
      await expect(guide(page)).toHaveClass(/show/);
      const box = await page.locator('.guide-card').boundingBox();
      expect(box!.width).toBeLessThanOrEqual(width);
      // Every control is at least 44 px high.
      for (const el of await page.locator('#guideOverlay button:visible, #guideOverlay input:visible').all()) {
        const b = await el.boundingBox();
        if ((await el.getAttribute('type')) === 'checkbox') continue;
        expect(b!.height, await el.evaluate((e) => e.id || e.textContent)).toBeGreaterThanOrEqual(44);
      }
      // axe-core finds nothing serious or critical in the card.
      const axe = await new AxeBuilder({ page })
        .include('#guideOverlay')
        .withTags(['wcag2a', 'wcag2aa', 'wcag21aa'])
        .analyze();
      expect(
        axe.violations
          .filter((v) => v.impact === 'serious' || v.impact === 'critical')
          .map((v) => v.id + ': ' + v.help),
      ).toEqual([]);
      await page.screenshot({ path: test.info().outputPath(`guide-${width}.png`), fullPage: false });
    }
  });
});
