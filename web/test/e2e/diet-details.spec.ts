import { expect, test, type Locator, type Page } from '@playwright/test';
import { serveDetailsCatalogue } from '../fixtures/dietDetails';
import { openApp } from './helpers';

async function openDietTab(page: Page): Promise<string[]> {
  await serveDetailsCatalogue(page);
  const errors = await openApp(page);
  await page.locator('.nav-btn[data-tab="check"]').click();
  await expect(page.locator('#recBreakfast .rec-item').first()).toBeVisible();
  return errors;
}

/** The links of each ingredient line as [shown text, ingredient id] pairs. */
const linksPerLine = (list: Locator) =>
  list
    .locator(':scope > li')
    .evaluateAll((items) =>
      items.map((li) => [...li.querySelectorAll<HTMLElement>('.ing-tag')].map((a) => [a.textContent, a.dataset.ing])),
    );

test.describe('dish detail and ingredient view', () => {
  test('the detail shows every part of the dish, links its ingredients and leads back from them', async ({ page }) => {
    const errors = await openDietTab(page);
    await page.locator('#mealSel').selectOption('dinner');
    await expect(page.locator('#recDinner [data-dish]')).toHaveText(['番茄炒蛋', '冬瓜汤']);
    await page.locator('#recDinner [data-dish="r-main"]').click();

    const modal = page.locator('#dishModal');
    const body = page.locator('#dishBody');
    await expect(modal).toBeVisible();
    await expect(body.locator('.dish-head')).toHaveText(/^\s*番茄炒蛋\s*菜\s*正餐\s*$/);
    await expect(body.locator('.dish-pic img')).toBeVisible();
    await expect(body.locator('.dish-pic img')).toHaveAttribute('alt', '番茄炒蛋');
    await expect(body.locator('.dish-time')).toHaveText('⏱ 20分钟');
    await expect(body.locator('.dish-tags .dish-tag')).toHaveText(['禽蛋', '补脑益智', '炒']);
    await expect(body.locator('.dish-allergy')).toHaveText('⚠ 过敏提示：鸡蛋、虾');
    await expect(body.locator('h4.dish-sec')).toHaveText([
      '🥬 配料',
      '👩🍳 做法',
      '💡 小贴士',
      '🥣 白米饭（同时做）',
      '🥣 拌黄瓜（同时做）',
    ]);

    const lines = body.locator('ul.dish-ings').first();
    await expect(lines.locator(':scope > li')).toHaveText([
      '鸡蛋2个，蛋清另用',
      '西红柿1个',
      '豆腐(北)200g',
      'C+钙奶1盒',
      '土豆1个',
      '<b>盐</b>少许',
    ]);
    expect(await linksPerLine(lines)).toEqual([
      [
        ['鸡蛋', 'i-egg'],
        ['蛋', 'i-dan'],
      ],
      [['西红柿', 'i-tomato']],
      [['豆腐(北)', 'i-tofu']],
      [['C+钙奶', 'i-milk']],
      [['土豆', 'i-potato2']],
      [],
    ]);
    await expect(body.locator('b')).toHaveCount(0);
    await expect(body.locator('ol.dish-steps').first().locator('li')).toHaveText([
      '1鸡蛋打散',
      '2番茄切块',
      '3下锅翻炒',
    ]);
    expect(await body.locator('.dish-tips').innerText()).toBe('少放盐\n趁热吃');

    const sides = body.locator('.dish-side');
    await expect(sides.nth(0).locator('ul.dish-ings li')).toHaveText(['大米100g']);
    await expect(sides.nth(0).locator('.ing-tag')).toHaveCount(0);
    await expect(sides.nth(0).locator('ol.dish-steps li')).toHaveText(['1淘米', '2蒸饭']);
    await expect(sides.nth(1).locator('li')).toHaveText(['—', '—']);

    // Several ingredient views in a row, each leading back to the dish.
    await lines.locator('[data-ing="i-egg"]').click();
    await expect(body.locator('.dish-head')).toHaveText(/^\s*鸡蛋\s*食材\s*$/);
    await expect(body.locator('.ing-aliases .dish-tag')).toHaveText(['别名：', '鸡子']);
    await expect(body.locator('.ing-row .ing-label')).toHaveText(['适用者', '不适用者', '营养功效', '选购贮存']);
    expect(await body.locator('.ing-row .ing-value').allInnerTexts()).toEqual([
      '一般人群',
      '蛋类过敏者',
      '优质蛋白\n卵磷脂',
      '蛋壳完整\n冷藏',
    ]);
    await body.getByRole('button', { name: '← 返回菜谱' }).click();
    await expect(body.locator('.dish-title')).toHaveText('番茄炒蛋');

    await body.locator('[data-ing="i-tomato"]').click();
    await expect(body.locator('.dish-title')).toHaveText('番茄');
    await expect(body.locator('.ing-aliases .dish-tag')).toHaveText(['别名：', '西红柿']);
    await expect(body.locator('.ing-row')).toHaveText([/选购贮存\s*常温避光/]);
    await body.getByRole('button', { name: '← 返回菜谱' }).click();
    await body.locator('[data-ing="i-potato2"]').click();
    await expect(body.locator('.dish-title')).toHaveText('马铃薯');
    await body.getByRole('button', { name: '← 返回菜谱' }).click();
    await expect(body.locator('.dish-title')).toHaveText('番茄炒蛋');

    // A click inside the box keeps the modal; "✕" closes it.
    await body.locator('.dish-title').click();
    await expect(modal).toBeVisible();
    await page.locator('#dishClose').click();
    await expect(modal).toBeHidden();

    // A dish without picture, time, tags, tips or lines; its picture fails and hides.
    await page.locator('#recDinner [data-dish="r-soup"]').click();
    await expect(body.locator('.dish-head')).toHaveText(/^\s*冬瓜汤\s*汤\s*正餐\s*$/);
    await expect(body.locator('.dish-pic')).toBeHidden();
    await expect(body.locator('.dish-time, .dish-tags, .dish-allergy, .dish-tips, .dish-side')).toHaveCount(0);
    await expect(body.locator('ul.dish-ings li, ol.dish-steps li')).toHaveText(['—', '—']);
    // The dimmed background closes.
    await modal.click({ position: { x: 4, y: 4 } });
    await expect(modal).toBeHidden();

    // A dish name in the week table opens the same detail; Escape closes it.
    await page.locator('#recDinner [data-add="r-soup"]').click();
    await page.locator('#weekBody [data-dish="r-soup"]').click();
    await expect(body.locator('.dish-title')).toHaveText('冬瓜汤');
    await page.keyboard.press('Escape');
    await expect(modal).toBeHidden();
    // The picture that failed does not hide the next dish's picture.
    await page.locator('#recDinner [data-dish="r-main"]').click();
    await expect(body.locator('.dish-pic img')).toBeVisible();
    expect(errors).toEqual([]);
  });

  test('a thumbnail that failed to load does not hide the thumbnail of the dish drawn in its place', async ({
    page,
  }) => {
    await serveDetailsCatalogue(page);
    await openApp(page);
    await page.locator('.nav-btn[data-tab="check"]').click();
    await page.locator('#mealSel').selectOption('dinner');
    await page.locator('#recDinner [data-add="r-soup"]').click();
    const cellThumbs = page.locator('#weekBody .dish-thumb');
    await expect(cellThumbs).toHaveCount(1);
    await expect(cellThumbs.first()).toBeHidden();
    // A second dish in the cell, then the first removed: the second is drawn into the place
    // (and the elements) of the first.
    await page.locator('#recDinner [data-add="r-main"]').click();
    await expect(cellThumbs).toHaveCount(2);
    await page.locator('#weekBody [data-remove="r-soup"]').click();
    await expect(page.locator('#weekBody [data-dish="r-soup"]')).toHaveCount(0);
    await expect(cellThumbs).toHaveCount(1);
    await expect(cellThumbs.first()).toBeVisible();
  });

  test('without the ingredient catalogue the lines show unlinked', async ({ page }) => {
    await serveDetailsCatalogue(page);
    await page.route('**/api/ingredients?*', (r) => r.fulfill({ status: 503, body: 'down' }));
    // Nor the copy shipped with the app.
    await page.route(/\/assets\/_catalogue-snapshot-[\w-]+\.js$/, (r) => r.abort());
    await openApp(page);
    await page.locator('.nav-btn[data-tab="check"]').click();
    await page.locator('#mealSel').selectOption('dinner');
    await page.locator('#recDinner [data-dish="r-main"]').click();
    await expect(page.locator('#dishBody ul.dish-ings').first().locator('li')).toHaveCount(6);
    await expect(page.locator('#dishBody .ing-tag')).toHaveCount(0);
  });
});

test('food nutrition lookup: the note, matches in table order, the first 20, and not found', async ({ page }) => {
  const errors = await openDietTab(page);
  const result = page.locator('#foodNutri');
  await expect(result).toHaveText('数据来自《中国食物成分表标准版第6版》中国疾病预防控制中心营养与健康所');

  await page.locator('#foodQuery').fill(' 蛋 ');
  await expect(result.locator('.food-name')).toHaveText(['鸡蛋', '鸭蛋']);
  await expect(result.locator('.food-card').nth(0).locator('.food-values span')).toHaveText([
    '🔥 144 kcal',
    '🥩 蛋白 13.3 g',
    '🧈 脂肪 8.8 g',
    '🍚 碳水 2.8 g',
  ]);
  await expect(result.locator('.food-card').nth(0).locator('.food-src')).toHaveText('来源：标准版第6版');
  await expect(result.locator('.food-card').nth(1).locator('.food-values span').nth(1)).toHaveText('🥩 蛋白 - g');
  await expect(result.locator('.food-card').nth(1).locator('.food-src')).toHaveCount(0);

  await page.locator('#foodQuery').fill('豆制品');
  await expect(result.locator('.food-card')).toHaveCount(20);
  await expect(result.locator('.food-name').last()).toHaveText('豆制品20');

  await page.locator('#foodQuery').fill('牛肉');
  await expect(result).toHaveText('没找到「牛肉」的营养数据');

  // The query lasts for the run: drawing the stage card again shows the same result.
  await page.locator('#foodQuery').fill('鸭');
  await page.locator('#stageBar [data-stage="12-15"]').click();
  await expect(result.locator('.food-name')).toHaveText(['鸭蛋']);
  expect(errors).toEqual([]);
});

test('the dietary guide and the explanation open in their modals and close', async ({ page }) => {
  const errors = await openDietTab(page);
  await page.locator('#guideBtn').click();
  const guide = page.locator('#guideModal');
  await expect(guide).toBeVisible();
  await expect(guide.locator('.guide-h')).toHaveText('Orlune · 膳食指南（推荐量 / 宝塔 / 准则）');
  await expect(guide.locator('table.guide-tbl')).toHaveCount(3);
  await expect(guide.locator('table.guide-tbl').nth(2).locator('tbody tr').first()).toHaveText(
    /1 谷薯\s*谷类（含全谷杂豆50-100g）\s*250-300g/,
  );
  await expect(guide.locator('.guide-tip-strong').last()).toHaveText(
    '活动量：每天累计≥60分钟中高强度身体活动；每周≥3天高强度+抗阻力+骨健康运动；视屏<2小时/天。',
  );
  await guide.click({ position: { x: 3, y: 3 } });
  await expect(guide).toBeHidden();

  await page.locator('#algoBtn').click();
  const algo = page.locator('#algoModal');
  await expect(algo.locator('.guide-h')).toHaveText('Orlune · 智能推荐是怎么帮你想的');
  await expect(algo.locator('.guide-ul li b')).toHaveText(['✋ 手动点菜', '🤖 智能荐菜', '⚡ 一键生成整周']);
  await expect(algo.locator('.guide-tip-strong')).toHaveText(
    '💡 小提示：在「手动点菜」里点的筛选条件，也会影响到「一键生成整周」——想让整周完全自由，记得先清掉筛选。',
  );
  await page.locator('#algoClose').click();
  await expect(algo).toBeHidden();
  expect(errors).toEqual([]);
});
