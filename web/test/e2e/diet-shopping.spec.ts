import { expect, test, type Page } from '@playwright/test';
import { serveDetailsCatalogue } from '../fixtures/dietDetails';
import { openApp, storedJson } from './helpers';

const items = (page: Page) => page.locator('#shopBody .shop-item');
const itemNamed = (page: Page, name: string) =>
  items(page).filter({ has: page.locator('.shop-name', { hasText: new RegExp(`^${name}$`) }) });

async function openDiet(page: Page): Promise<void> {
  await page.locator('.nav-btn[data-tab="check"]').click();
  await expect(page.locator('#recBreakfast .rec-item').first()).toBeVisible();
}

test('shopping list of a generated week: merged by ingredient, ticked, copied, printed, ticks kept', async ({
  page,
  context,
}) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.addInitScript(() => {
    (window as unknown as { printed: number }).printed = 0;
    window.print = () => {
      (window as unknown as { printed: number }).printed += 1;
    };
  });
  await serveDetailsCatalogue(page);
  const errors = await openApp(page);
  await openDiet(page);

  // Nothing planned yet: the list says what to do.
  await page.locator('#weekShopBtn').click();
  await expect(page.locator('#shopModal')).toBeVisible();
  await expect(page.locator('#shopBody .empty-text')).toContainText('这一周还没有安排菜品');
  await page.keyboard.press('Escape');
  await expect(page.locator('#shopModal')).toBeHidden();
  await expect(page.locator('#weekShopBtn')).toBeFocused();

  await page.locator('#autoBtn').click();
  await expect(page.locator('#weekBody [data-dish]').first()).toBeVisible();
  // The fixture's only main dish for 6–12 is 番茄炒蛋 (with its side dishes 白米饭 and 拌黄瓜).
  const week = (await storedJson(page, 'orlune_recipe_v1')) as {
    weeks: Record<string, Record<string, { dinner: string[] }>>;
  };
  const mains = Object.values(week.weeks['0']!).flatMap((d) => d.dinner.filter((id) => id === 'r-main')).length;
  expect(mains).toBeGreaterThan(0);
  const times = mains > 1 ? `×${mains}` : '';

  await page.locator('#weekShopBtn').click();
  await expect(page.locator('#shopBody .shop-range')).toHaveText('本周 12月14日 ~ 12月20日');
  // 西红柿 is another name of 番茄; 大米 comes from the side dish cooked alongside.
  await expect(itemNamed(page, '番茄').locator('.shop-uses')).toHaveText(`番茄炒蛋${times} 西红柿1个`);
  await expect(itemNamed(page, '大米').locator('.shop-uses')).toHaveText(`白米饭${times} 大米100g`);
  // One line naming 鸡蛋 and 蛋 (in 蛋清) is listed under both.
  await expect(itemNamed(page, '鸡蛋').locator('.shop-uses')).toHaveText(`番茄炒蛋${times} 鸡蛋2个，蛋清另用`);
  await expect(itemNamed(page, '蛋').locator('.shop-uses')).toHaveText(`番茄炒蛋${times} 鸡蛋2个，蛋清另用`);
  // A line that links to nothing stands under 其他 as written (markup stays text).
  await expect(page.locator('#shopBody .shop-other-title')).toHaveText('其他');
  await expect(page.locator('#shopBody .shop-name', { hasText: '<b>盐</b>少许' })).toHaveCount(1);

  await itemNamed(page, '番茄').locator('input').check();
  await expect(itemNamed(page, '番茄')).toHaveClass(/done/);
  await expect(page.locator('#shopBody .shop-summary')).toContainText('已买 1 项');
  expect(((await storedJson(page, 'orlune_recipe_v1')) as { shopTicks: unknown }).shopTicks).toEqual({
    0: ['i:i-tomato'],
  });

  await page.locator('[data-shop-copy]').click();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  expect(copied.split('\n').slice(0, 1)).toEqual(['🛒 采购清单 · 本周 12月14日 ~ 12月20日']);
  expect(copied).toContain(`☑ 番茄：番茄炒蛋${times} 西红柿1个`);
  expect(copied).toContain(`☐ 大米：白米饭${times} 大米100g`);
  expect(copied).toMatch(/\n其他\n[\s\S]*☐ <b>盐<\/b>少许（番茄炒蛋/);

  await page.locator('[data-shop-print]').click();
  expect(await page.evaluate(() => (window as unknown as { printed: number }).printed)).toBe(1);
  await expect(page.locator('#shopPrintArea h2')).toHaveText('🛒 采购清单 · 本周 12月14日 ~ 12月20日');
  const printed = (name: string) =>
    page.locator('#shopPrintArea li').filter({ has: page.locator('b', { hasText: new RegExp(`^${name}$`) }) });
  await expect(printed('番茄')).toContainText(`☑ 番茄 番茄炒蛋${times} 西红柿1个`);
  await expect(printed('大米')).toContainText('☐ 大米');
  await expect(page.locator('body')).toHaveClass(/printing-shop/);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await expect(page.locator('body')).not.toHaveClass(/printing-shop/);

  // Generating the week again keeps the tick of 番茄, still on the list; so does a reload.
  await page.locator('#shopModal .diet-modal-close').click();
  await page.locator('#autoBtn').click();
  await page.locator('#weekShopBtn').click();
  await expect(itemNamed(page, '番茄').locator('input')).toBeChecked();
  await expect(itemNamed(page, '大米').locator('input')).not.toBeChecked();
  await page.reload();
  await openDiet(page);
  await page.locator('#weekShopBtn').click();
  await expect(itemNamed(page, '番茄').locator('input')).toBeChecked();

  // Another week has its own list and ticks.
  await page.keyboard.press('Escape');
  await page.locator('#weekNext').click();
  await page.locator('#weekShopBtn').click();
  await expect(page.locator('#shopBody .shop-range')).toHaveText('第+1周 12月21日 ~ 12月27日');
  await expect(page.locator('#shopBody .empty-text')).toBeVisible();
  expect(errors).toEqual([]);
});
