import { expect, test, type Page } from '@playwright/test';
import { serveDetailsCatalogue } from '../fixtures/dietDetails';
import { openApp, storedJson } from './helpers';

async function openOnDemand(page: Page, storage: Record<string, string> = {}): Promise<string[]> {
  await serveDetailsCatalogue(page);
  const errors = await openApp(page, { storage });
  await page.locator('.nav-btn[data-tab="check"]').click();
  await expect(page.locator('#recBreakfast .rec-item').first()).toBeVisible();
  await page.locator('[data-rcptab="auto"]').click();
  await expect(page.locator('#rcpAuto')).toBeVisible();
  return errors;
}

const items = (page: Page) => page.locator('#odResult .od-item');
const head = (page: Page) => page.locator('#odResult .od-head');
const names = (page: Page) => page.locator('#odResult .od-item [data-dish]');

test('on-demand panel: wishes, exclusions, avoid words, batches and adding to the week', async ({ page }) => {
  const errors = await openOnDemand(page);
  await expect(page.locator('#odNeed .od-row')).toHaveCount(3);
  await expect(page.locator('#odNeed .od-row').nth(0).locator('.od-chip')).toHaveCount(8);
  await expect(page.locator('#odExclude .od-chip')).toHaveText([
    '不含水产',
    '不含肉食',
    '不含禽蛋',
    '不含菌豆',
    '不含蔬果',
    '不含谷物',
  ]);

  // Nothing wanted, no growth record: every dish 60%, in catalogue order; side dishes and the
  // main dish of another stage are left out; breakfast dishes come whatever their stage.
  await expect(head(page)).toHaveText('第 1 / 2 批 · 共 14 道匹配');
  await expect(items(page)).toHaveCount(12);
  await expect(names(page).first()).toHaveText('小米粥');
  await expect(items(page).first().locator('.od-match')).toHaveText('匹配度 60%');
  await expect(items(page).first().locator('.od-reason')).toHaveText('💡 综合体质与评分推荐');

  // "换一批" turns the batches round and also shuffles the manual list.
  const manualBefore = await page.locator('#recBreakfast [data-dish]').allTextContents();
  await page.locator('#odBtn').click();
  await expect(head(page)).toHaveText('第 2 / 2 批 · 共 14 道匹配');
  await expect(names(page)).toHaveText(['番茄炒蛋', '冬瓜汤']);
  await page.locator('#odBtn').click();
  await expect(head(page)).toHaveText('第 1 / 2 批 · 共 14 道匹配');
  const manualAfter = await page.locator('#recBreakfast [data-dish]').allTextContents();
  expect(manualAfter).toHaveLength(manualBefore.length);
  expect(manualAfter).not.toEqual(manualBefore);

  // Wishes: 补脑益智 (efficacy) and 水产 (main class).
  await page.locator('#odBtn').click();
  await page.locator('[data-od-need="功效"][data-value="补脑益智"]').click();
  await page.locator('[data-od-need="主材"][data-value="水产"]').click();
  await expect(page.locator('[data-od-need="功效"][data-value="补脑益智"]')).toHaveCSS(
    'background-color',
    'rgb(215, 245, 236)',
  );
  await expect(head(page)).toHaveText('第 1 / 2 批 · 共 14 道匹配');
  await expect(names(page).first()).toHaveText('虾仁蒸蛋');
  const top = await items(page).evaluateAll((els) =>
    els
      .slice(0, 6)
      .map((el) => [
        el.querySelector('[data-dish]')!.textContent,
        el.querySelector('.od-match')!.textContent,
        el.querySelector('.od-reason')!.textContent,
      ]),
  );
  expect(top).toEqual([
    ['虾仁蒸蛋', '匹配度 99%', '💡 匹配「补脑益智·水产」'],
    ['三文鱼饭团', '匹配度 99%', '💡 匹配「补脑益智·水产」'],
    ['核桃芝麻糊', '匹配度 50%', '💡 匹配「补脑益智」'],
    ['番茄炒蛋', '匹配度 50%', '💡 匹配「补脑益智」'],
    ['Shrimp Toast', '匹配度 50%', '💡 匹配「水产」'],
    ['小米粥', '匹配度 0%', '💡 未命中所选需求，按体质/评分推荐'],
  ]);

  // Excluding 禽蛋, then avoid words in any of the separators and any letter case.
  await page.locator('[data-od-ex="禽蛋"]').click();
  await expect(page.locator('[data-od-ex="禽蛋"]')).toHaveCSS('background-color', 'rgb(253, 226, 226)');
  await expect(head(page)).toHaveText('第 1 / 1 批 · 共 10 道匹配');
  await page.locator('#odKw').fill('芒果，花生 SHRIMP');
  await expect(head(page)).toHaveText('第 1 / 1 批 · 共 7 道匹配');
  await expect(names(page)).not.toContainText(['芒果西米露']);
  await expect(names(page).first()).toHaveText('三文鱼饭团');

  // "加入本周" puts each dish under its own meal on the chosen day.
  await page.locator('#daySel').selectOption('2');
  await items(page).filter({ hasText: '三文鱼饭团' }).locator('[data-add]').click();
  await items(page).filter({ hasText: '冬瓜汤' }).locator('[data-add]').click();
  const wednesday = page.locator('#weekBody tr').nth(2);
  await expect(wednesday.locator('[data-dish]')).toHaveText(['三文鱼饭团', '冬瓜汤']);
  const week = ((await storedJson(page, 'orlune_recipe_v1')) as { weeks: Record<string, Record<string, unknown>> })
    .weeks['0']!;
  expect(week['2']).toEqual({ breakfast: ['b07'], dinner: ['r-soup'] });

  // Everything filtered out.
  for (const cls of ['水产', '肉食', '菌豆', '蔬果', '谷物']) await page.locator(`[data-od-ex="${cls}"]`).click();
  await page.locator('#odKw').fill('冬瓜');
  await expect(page.locator('#odResult')).toHaveText('没有符合条件的菜，试着放宽需求或排除');
  await expect(head(page)).toHaveCount(0);

  await page.reload();
  await page.locator('.nav-btn[data-tab="check"]').click();
  await expect(page.locator('#weekBody tr').nth(2).locator('[data-dish]')).toHaveText(['三文鱼饭团', '冬瓜汤']);
  expect(errors).toEqual([]);
});

test('on-demand panel follows the body type and the stage', async ({ page }) => {
  const thin = JSON.stringify({
    health: [{ date: '2026-12-01', height: 150, weight: 30 }],
    stage: '6-12',
    weeks: {},
    weekOffset: 0,
    mealRatings: {},
  });
  const errors = await openOnDemand(page, { orlune_recipe_v1: thin });
  // Thin: bone, tonic and brain dishes first, at 80% with the body-type reason.
  await expect(names(page).first()).toHaveText('牛奶燕麦');
  await expect(items(page).first().locator('.od-match')).toHaveText('匹配度 80%');
  await expect(items(page).first().locator('.od-reason')).toHaveText('💡 适合偏瘦体质');
  await expect(items(page).filter({ hasText: '小米粥' }).locator('.od-match')).toHaveText('匹配度 60%');

  await page.locator('#odBtn').click();
  await expect(head(page)).toHaveText('第 2 / 2 批 · 共 14 道匹配');
  // Another stage: the batch starts again and the main dishes are those of that stage.
  await page.locator('#stageBar [data-stage="3-6"]').click();
  await expect(head(page)).toHaveText('第 1 / 2 批 · 共 13 道匹配');
  await page.locator('#odBtn').click();
  await expect(names(page)).toContainText(['南瓜泥']);
  await expect(names(page)).not.toContainText(['番茄炒蛋']);
  expect(errors).toEqual([]);
});
