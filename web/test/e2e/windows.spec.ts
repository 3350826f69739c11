import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { FIXED_NOW, openApp, storedJson } from './helpers';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'catalogue');

async function serveCatalogue(page: Page): Promise<void> {
  for (const kind of ['recipes', 'nutrients', 'ingredients'] as const) {
    const body = readFileSync(join(fixtures, kind + '.json'), 'utf8');
    await page.route(`**/api/${kind}?product=orlune`, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body }),
    );
  }
}

/** A second window of the same browser: same storage, no seeding of its own. */
async function secondWindow(first: Page): Promise<Page> {
  const page = await first.context().newPage();
  await page.clock.install({ time: FIXED_NOW });
  await serveCatalogue(page);
  await page.goto('/');
  return page;
}

const box = (page: Page, task: string) => page.locator(`#taskList input[data-task="${task}"]`);

test.describe('two windows of the app', () => {
  test("ticks in two windows both stay, and each window shows the other's", async ({ page }) => {
    const errors = await openApp(page);
    const other = await secondWindow(page);

    await box(page, 'hw').check();
    await box(other, 'math').check();
    // The first window takes up the second window's save and draws it.
    await expect(box(page, 'math')).toBeChecked();
    await expect(page.locator('#todayCount')).toHaveText('2');
    await box(page, 'read').check();
    await expect(box(other, 'read')).toBeChecked();

    await page.reload();
    for (const task of ['hw', 'math', 'read']) await expect(box(page, task)).toBeChecked();
    expect(((await storedJson(page, 'orlune_taskcheck_v1')) as Record<string, unknown>)['2026-12-14']).toEqual({
      hw: true,
      math: true,
      read: true,
    });
    expect(errors).toEqual([]);
  });

  test('a growth record saved in one window survives a week generated in the other', async ({ page }) => {
    await serveCatalogue(page);
    await openApp(page);
    const other = await secondWindow(page);
    for (const p of [page, other]) await p.locator('.nav-btn[data-tab="check"]').click();

    await page.locator('#hInput').fill('130');
    await page.locator('#wInput').fill('27');
    await page.locator('#hSave').click();
    await expect(page.locator('#histBox')).toContainText('130');
    await expect(other.locator('#histBox')).toContainText('130');

    await expect(other.locator('#recBreakfast .rec-item').first()).toBeVisible();
    await other.locator('#autoBtn').click();
    await expect(other.locator('#weekBody tr').first().locator('td').first()).not.toHaveText('早餐：—');

    await page.reload();
    const diet = (await storedJson(page, 'orlune_recipe_v1')) as { health: unknown[]; weeks: Record<string, unknown> };
    expect(diet.health).toHaveLength(1);
    expect(diet.weeks['0']).toBeDefined();
    await page.locator('.nav-btn[data-tab="check"]').click();
    await expect(page.locator('#histBox')).toContainText('130');
  });

  test("the settings of one window take up the other window's profile, and its next edit keeps it", async ({
    page,
  }) => {
    await openApp(page, { storage: { orlune_profile_v1: JSON.stringify({ name: '苗苗' }) } });
    const other = await secondWindow(page);
    for (const p of [page, other]) await p.locator('.nav-btn[data-tab="settings"]').click();
    await expect(page.locator('[data-pf="name"]')).toHaveValue('苗苗');

    await other.locator('[data-pf="name"]').fill('小满');
    await expect(page.locator('[data-pf="name"]')).toHaveValue('小满');
    await expect(page.locator('#subTitle')).toContainText('小满');
    await page.locator('[data-pf="stage"]').fill('三年级');
    await expect.poll(() => storedJson(other, 'orlune_profile_v1')).toEqual({ name: '小满', stage: '三年级' });
    await expect(other.locator('[data-pf="stage"]')).toHaveValue('三年级');
  });

  test('a tick is written when the window closes before its write came', async ({ page }) => {
    await openApp(page);
    // A paused clock holds back the frame and timer that would write the tick.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
    await box(page, 'hw').check();
    expect(await storedJson(page, 'orlune_taskcheck_v1')).toBeUndefined();
    const other = await page.context().newPage();
    await page.close({ runBeforeUnload: true });
    await other.goto('/');
    expect(((await storedJson(other, 'orlune_taskcheck_v1')) as Record<string, unknown>)['2026-12-14']).toEqual({
      hw: true,
    });
  });
});
