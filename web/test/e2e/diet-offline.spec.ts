import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { openApp, storedJson } from './helpers';

const here = dirname(fileURLToPath(import.meta.url));
const fixtures = join(here, '..', 'fixtures', 'catalogue');
const serviceCatalogue = JSON.parse(
  readFileSync(join(here, '../../../service/catalogue/recipes.json'), 'utf8'),
) as Array<{
  meal: string;
  isSide?: boolean;
}>;
// Breakfasts are offered to every stage; side dishes are never listed on their own.
const shippedBreakfasts = serviceCatalogue.filter((r) => r.meal === 'breakfast' && !r.isSide).length;

const CACHE_KEYS = ['orlune_recipes_v3', 'orlune_nutrients_v3', 'orlune_ingredients_v3'];
const SNAPSHOT_FILE = /\/assets\/_catalogue-snapshot-[\w-]+\.js$/;

/** No service: every request below /api/ fails as it does without a network. */
const goOffline = (page: Page) => page.route('**/api/**', (route) => route.abort('internetdisconnected'));

/** The service answering the three catalogue requests with the small fixture catalogue. */
async function goOnline(page: Page): Promise<void> {
  for (const kind of ['recipes', 'nutrients', 'ingredients']) {
    const body = readFileSync(join(fixtures, kind + '.json'), 'utf8');
    await page.route(`**/api/${kind}?product=orlune`, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body }),
    );
  }
}

/** Requests for the shipped snapshot file, as they happen. */
function snapshotRequests(page: Page): string[] {
  const seen: string[] = [];
  page.on('request', (r) => {
    if (SNAPSHOT_FILE.test(new URL(r.url()).pathname)) seen.push(r.url());
  });
  return seen;
}

async function openDiet(page: Page): Promise<void> {
  await page.locator('.nav-btn[data-tab="check"]').click();
  await expect(page.locator('#tab-check')).toHaveClass(/active/);
}

const breakfastNames = (page: Page) => page.locator('#recBreakfast .rec-item .dish-name');
const cached = (page: Page) =>
  page.evaluate((keys) => keys.map((k) => localStorage.getItem(k)?.[0] ?? null), CACHE_KEYS);

test.describe('recipe assistant offline from the first start', () => {
  test('a fresh start without the service draws the shipped catalogue, generates a week and looks up foods', async ({
    page,
  }) => {
    await goOffline(page);
    const requested = snapshotRequests(page);
    const errors = await openApp(page);
    // The end of the start-up order publishes the tab switcher.
    await expect.poll(() => page.evaluate(() => typeof window.switchTab)).toBe('function');
    // Start-up does not load the snapshot; opening the diet tab does.
    expect(requested).toEqual([]);
    await openDiet(page);
    await expect(breakfastNames(page)).toHaveCount(10);
    await expect(page.locator('#recBreakfast .pager-text')).toContainText(`（共 ${shippedBreakfasts} 道）`);
    await expect(page.locator('#rcpFilter .facet-count').first()).not.toHaveText('0');
    expect(requested).toHaveLength(1);

    await page.locator('#autoBtn').click();
    const days = page.locator('#weekBody tr');
    await expect(days).toHaveCount(7);
    for (let d = 0; d < 7; d++) {
      await expect(days.nth(d).locator('td[data-cell-meal="breakfast"] .week-dish')).toHaveCount(2);
      await expect(days.nth(d).locator('td[data-cell-meal="dinner"] .week-dish')).toHaveCount(3);
    }
    const week = (await storedJson(page, 'orlune_recipe_v1')) as { weeks: Record<string, Record<string, unknown>> };
    expect(Object.keys(week.weeks['0']!)).toHaveLength(7);

    // The nutrient table and the ingredient links come from the snapshot too.
    await page.locator('#foodQuery').fill('鸡蛋');
    await expect(page.locator('#foodNutri .food-name').first()).toHaveText('鸡蛋');
    await days.first().locator('td[data-cell-meal="breakfast"] [data-dish]').first().click();
    await expect(page.locator('#dishBody .ing-tag').first()).toBeVisible();
    await page.locator('#dishClose').click();

    // A search that finds nothing says so, without blaming the stage.
    await page.locator('#recSearch').fill('火星菜');
    await expect(page.locator('#recBreakfast')).toHaveText('没找到和「火星菜」有关的早餐菜，换个词试试');

    // The shipped copy is never written to the cache.
    expect(await cached(page)).toEqual([null, null, null]);
    expect(errors).toEqual([]);
  });

  test('a later start with the service answering replaces the shipped catalogue with the download', async ({
    page,
  }) => {
    await goOffline(page);
    const requested = snapshotRequests(page);
    await openApp(page);
    await openDiet(page);
    await expect(page.locator('#recBreakfast .pager-text')).toContainText(`（共 ${shippedBreakfasts} 道）`);

    await page.unrouteAll();
    await goOnline(page);
    await page.reload();
    await openDiet(page);
    // The fixture catalogue has 13 breakfasts.
    await expect(page.locator('#recBreakfast .pager-text')).toHaveText('第 1 / 2 页（共 13 道）');
    await expect.poll(() => cached(page)).toEqual(['C', 'C', 'C']);
    expect(requested).toHaveLength(1);

    // And the start after that, offline again, uses the cached download, not the shipped copy.
    await page.unrouteAll();
    await goOffline(page);
    await page.reload();
    await openDiet(page);
    await expect(page.locator('#recBreakfast .pager-text')).toHaveText('第 1 / 2 页（共 13 道）');
    expect(requested).toHaveLength(1);
  });

  test('with no catalogue at all the tab says the recipes are not downloaded and generation changes nothing', async ({
    page,
  }) => {
    await goOffline(page);
    await page.route(SNAPSHOT_FILE, (route) => route.abort('internetdisconnected'));
    const monday = { breakfast: ['hg008'], dinner: [] };
    const recipe = { health: [], stage: '6-12', weeks: { 0: { 0: monday } }, weekOffset: 0, mealRatings: {} };
    const errors = await openApp(page, { storage: { orlune_recipe_v1: JSON.stringify(recipe) } });
    await openDiet(page);

    const notDownloaded = '菜谱还没下载下来，联网后再打开「食谱」页试试';
    await expect(page.locator('#recBreakfast')).toHaveText(notDownloaded);
    await page.locator('#mealSel').selectOption('dinner');
    await expect(page.locator('#recDinner')).toHaveText(notDownloaded);

    await page.locator('#foodQuery').fill('鸡蛋');
    await expect(page.locator('#foodNutri')).toHaveText('营养数据还没下载下来，联网后重新打开应用再查');

    await page.locator('#autoBtn').click();
    await expect(page.locator('.toast')).toHaveText('菜谱还没下载下来，生成不了整周：联网后再打开「食谱」页试试');
    const stored = (await storedJson(page, 'orlune_recipe_v1')) as { weeks: Record<string, unknown> };
    expect(stored.weeks).toEqual({ 0: { 0: monday } });

    await expect(page.locator('#favBox')).toHaveText('还没有评分记录，去「今日餐食」给孩子打分吧');
    expect(await cached(page)).toEqual([null, null, null]);
    expect(errors).toEqual([]);
  });
});
