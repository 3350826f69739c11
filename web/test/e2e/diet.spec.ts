import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test, type Page } from '@playwright/test';
import { enterTab, openApp, storedJson } from './helpers';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'catalogue');
const answer = (name: string) => readFileSync(join(fixtures, name + '.json'), 'utf8');

type Served = Record<'recipes' | 'nutrients' | 'ingredients', Array<Record<string, string>>>;

/**
 * Answers the three catalogue requests with the fixture catalogue (or refuses them when
 * offline) and records the headers of each request.
 */
async function serveCatalogue(page: Page, opts: { offline?: boolean } = {}): Promise<Served> {
  const served: Served = { recipes: [], nutrients: [], ingredients: [] };
  for (const kind of ['recipes', 'nutrients', 'ingredients'] as const) {
    await page.route(`**/api/${kind}?product=orlune`, async (route) => {
      served[kind].push(route.request().headers());
      if (opts.offline) await route.abort('internetdisconnected');
      else await route.fulfill({ status: 200, contentType: 'application/json', body: answer(kind) });
    });
  }
  return served;
}

async function openDiet(page: Page): Promise<void> {
  await enterTab(page, 'check');
}

const names = (page: Page, box: string) => page.locator(`#${box} .rec-item .dish-name`);
const cachedText = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

test.describe('diet tab', () => {
  test('downloads the catalogue with its headers, caches it encrypted, and works offline from the cache', async ({
    page,
  }) => {
    const served = await serveCatalogue(page);
    const errors = await openApp(page);
    await openDiet(page);
    await expect(names(page, 'recBreakfast').first()).toBeVisible();

    const mine = (await storedJson(page, 'orlune_mine_v1')) as { anonId: string };
    expect(served.recipes[0]!['x-product']).toBe('orlune');
    expect(served.recipes[0]!['x-anon-id']).toBe(mine.anonId);
    expect(served.nutrients[0]!['x-product']).toBe('orlune');
    expect(served.nutrients[0]!['x-anon-id']).toBeUndefined();
    expect(served.ingredients[0]!['x-anon-id']).toBeUndefined();

    for (const key of ['orlune_recipes_v3', 'orlune_nutrients_v3', 'orlune_ingredients_v3']) {
      await expect.poll(async () => (await cachedText(page, key))?.[0]).toBe('C');
    }
    // Encrypted: no dish name readable in storage.
    expect(await cachedText(page, 'orlune_recipes_v3')).not.toContain('小米');

    // Second start without the service: the tab works from the cache.
    await page.unrouteAll();
    const offline = await serveCatalogue(page, { offline: true });
    await page.reload();
    await openDiet(page);
    await expect(names(page, 'recBreakfast')).toHaveCount(10);
    await expect(page.locator('#recBreakfast .pager-text')).toHaveText('第 1 / 2 页（共 13 道）');
    expect(offline.recipes.length).toBeGreaterThan(0);
    expect(errors).toEqual([]);
  });

  test('growth records: BMI line, curve, history, delete after confirmation', async ({ page }) => {
    await serveCatalogue(page);
    await openApp(page);
    await openDiet(page);
    await expect(page.locator('#hDate')).toHaveValue('2026-12-14');
    await expect(page.locator('#bmiInfo')).toHaveText('记录后计算 BMI 档');
    await expect(page.locator('#curveBox')).toHaveText('至少 2 条记录才能画曲线');
    await expect(page.locator('#histBox')).toHaveText('暂无记录');

    const alerts: string[] = [];
    page.on('dialog', (d) => {
      alerts.push(d.message());
      void (d.type() === 'confirm' && alerts.length === 2 ? d.dismiss() : d.accept());
    });
    await page.locator('#hSave').click();
    await expect.poll(() => alerts[0]).toBe('至少填身高或体重');

    await page.locator('#hDate').fill('2026-06-01');
    await page.locator('#hInput').fill('145');
    await page.locator('#wInput').fill('36');
    await page.locator('#hSave').click();
    await page.locator('#hDate').fill('2026-12-14');
    await page.locator('#hInput').fill('150');
    await page.locator('#wInput').fill('41.6');
    await page.locator('#hSave').click();

    await expect(page.locator('#bmiInfo')).toHaveText(
      '最新 2026-12-14 · BMI 18.5 · 偏瘦 （推荐偏高热量菜）（在个人资料中填写孩子的生日和性别，可按儿童标准判断）',
    );
    await expect(page.locator('#bmiInfo')).toHaveCSS('color', 'rgb(194, 65, 12)');
    await expect(page.locator('#curveBox polyline')).toHaveCount(2);
    await expect(page.locator('#curveBox polyline').first()).toHaveAttribute('points', '24.0,96.0 256.0,24.0');
    await expect(page.locator('#curveBox .curve-legend span')).toHaveText(['● 体重', '● 身高']);
    await expect(page.locator('#histBox .hist-row')).toHaveText([
      /2026-12-14\s*身高 150\s*体重 41.6\s*BMI 18.5 偏瘦/,
      /2026-06-01\s*身高 145\s*体重 36\s*BMI 17.1 偏瘦/,
    ]);

    // The first confirmation is refused, the second accepted.
    await page.locator('#histBox [data-hdel="2026-06-01"]').click();
    await expect(page.locator('#histBox .hist-row')).toHaveCount(2);
    await page.locator('#histBox [data-hdel="2026-06-01"]').click();
    await expect(page.locator('#histBox .hist-row')).toHaveCount(1);
    expect(alerts.slice(1)).toEqual([
      '确定删除 2026-06-01 的身高体重记录吗？删除后不可恢复。',
      '确定删除 2026-06-01 的身高体重记录吗？删除后不可恢复。',
    ]);
    const stored = (await storedJson(page, 'orlune_recipe_v1')) as { health: unknown[] };
    expect(stored.health).toEqual([{ date: '2026-12-14', height: '150', weight: '41.6' }]);

    await page.reload();
    await openDiet(page);
    await expect(page.locator('#bmiInfo')).toHaveText(
      '最新 2026-12-14 · BMI 18.5 · 偏瘦 （推荐偏高热量菜）（在个人资料中填写孩子的生日和性别，可按儿童标准判断）',
    );
    await expect(page.locator('#histBox .hist-row')).toHaveCount(1);
  });

  test('manual panel: pages, search by another name of an ingredient, facet chips with counts, meals and stages', async ({
    page,
  }) => {
    await serveCatalogue(page);
    const errors = await openApp(page);
    await openDiet(page);
    await expect(page.locator('#stageBar .stage-btn')).toHaveText(['3-6 岁', '6-12 岁', '12-15 岁', '15-18 岁']);
    await expect(page.locator('#stageBar .active')).toHaveText('6-12 岁');
    await expect(page.locator('#stageGuide')).toContainText('6-12 岁（小学·猛长期）');
    await expect(page.locator('#stageGuide')).toContainText('🔥 1400-2000 千卡/天');

    // Thirteen breakfast dishes (a record without tags or steps included), pages of ten.
    await expect(names(page, 'recBreakfast')).toHaveCount(10);
    await expect(names(page, 'recBreakfast').first()).toHaveText('小米南瓜粥');
    await page.getByRole('button', { name: '下一页 ›' }).click();
    await expect(names(page, 'recBreakfast')).toHaveText(['三文鱼饭团', '红枣银耳羹', '无标签蛋羹']);
    await expect(page.getByRole('button', { name: '下一页 ›' })).toBeDisabled();

    // The line says 西红柿; the ingredient's other name 番茄 finds it. Pages go back to the first.
    await page.locator('#recSearch').fill('番茄');
    await expect(names(page, 'recBreakfast')).toHaveText(['番茄鸡蛋面']);
    await expect(page.locator('#recBreakfast .pager')).toHaveCount(0);
    // Chip counts do not follow typing.
    await expect(page.locator('#rcpFilter [data-value="谷物"] .facet-count')).toHaveText('8');
    await page.locator('#recSearch').fill('');

    await page.locator('#rcpFilter [data-value="水产"]').click();
    await expect(page.locator('#rcpFilter [data-value="水产"]')).toHaveClass(/on/);
    await expect(names(page, 'recBreakfast')).toHaveText(['虾仁蒸蛋', '三文鱼饭团']);
    await expect(page.locator('#rcpFilterClear')).toHaveText('清除筛选(1)');
    // A chip of the chosen group counts as if its group were free (4 breakfasts and 2 main
    // meals hold 禽蛋); a chip of another group counts within the choice.
    await expect(page.locator('#rcpFilter [data-value="禽蛋"] .facet-count')).toHaveText('6');
    await expect(page.locator('#rcpFilter [data-value="补脑益智"] .facet-count')).toHaveText('3');
    await expect(page.locator('#recBreakfast .allergy-tag')).toHaveText(['过敏:虾']);
    await page.locator('#rcpFilterClear').click();
    await expect(page.locator('#rcpFilterClear')).toBeHidden();
    await expect(names(page, 'recBreakfast')).toHaveCount(10);

    // Main meals at 6-12: no side dish, no dish of another stage; a stage sent as one text counts.
    await page.locator('#mealSel').selectOption('dinner');
    await expect(page.locator('#recBreakfast')).toBeHidden();
    await expect(names(page, 'recDinner')).toHaveText([
      '番茄蛋花汤',
      '冬瓜排骨汤',
      '清蒸鲈鱼',
      '红烧肉',
      '西兰花炒虾仁',
      '香菇滑鸡',
      '麻婆豆腐',
      '蒜蓉生菜',
      '12345',
    ]);
    await expect(page.locator('#recDinner .soup-badge')).toHaveCount(3);

    await page.locator('#stageBar [data-stage="3-6"]').click();
    await expect(names(page, 'recDinner')).toHaveText(['南瓜泥']);
    await page.locator('#mealSel').selectOption('breakfast');
    await expect(page.locator('#recBreakfast .pager-text')).toHaveText('第 1 / 2 页（共 13 道）');
    expect(((await storedJson(page, 'orlune_recipe_v1')) as { stage: string }).stage).toBe('3-6');

    // "换一批" gives a fixed other order and keeps the first page.
    await page.locator('[data-shuffle="breakfast"]').click();
    await expect(names(page, 'recBreakfast')).toHaveCount(10);
    expect(await names(page, 'recBreakfast').allTextContents()).not.toEqual([
      '小米南瓜粥',
      '鸡蛋灌饼',
      '牛奶燕麦杯',
      '番茄鸡蛋面',
      '紫薯山药糕',
      '虾仁蒸蛋',
      '豆浆玉米饼',
      '菠菜鸡蛋饼',
      '香蕉松饼',
      '核桃芝麻糊',
    ]);
    expect(errors).toEqual([]);
  });

  test('week menu: generate, swap, remove, clear, add, other weeks, and the menu image', async ({ page }) => {
    await serveCatalogue(page);
    const errors = await openApp(page);
    await openDiet(page);
    await expect(page.locator('#weekRange')).toHaveText('本周 12月14日 ~ 12月20日');
    await expect(page.locator('#weekBody tr')).toHaveCount(7);
    await expect(page.locator('#weekBody tr.today th')).toHaveText('周一 ·今天');
    await expect(page.locator('#weekBody tr').first().locator('td').first()).toHaveText('早餐：—');

    await page.locator('#autoBtn').click();
    const week = async () =>
      (
        (await storedJson(page, 'orlune_recipe_v1')) as {
          weeks: Record<string, Record<string, { breakfast: string[]; dinner: string[] }>>;
        }
      ).weeks['0']!;
    const generated = await week();
    const soups = new Set(['hg013', 'hg021', '901']);
    for (let d = 0; d < 7; d++) {
      expect(generated[d]!.breakfast).toHaveLength(2);
      expect(generated[d]!.dinner).toHaveLength(3);
      expect(soups.has(generated[d]!.dinner[0]!)).toBe(true);
      expect(generated[d]!.dinner.slice(1).some((id) => soups.has(id))).toBe(false);
    }
    await expect(page.locator('#weekBody tr').first().locator('.week-dish')).toHaveCount(5);
    // Today's meals follow at once (today is Monday).
    await expect(page.locator('#todayMeals .today-dish')).toHaveCount(5);

    // Swap Monday's soup: still a soup.
    const mondaySoup = generated[0]!.dinner[0]!;
    await page.locator(`#weekBody tr >> nth=0 >> td[data-cell-meal="dinner"] [data-swap="${mondaySoup}"]`).click();
    expect(soups.has((await week())[0]!.dinner[0]!)).toBe(true);

    // Remove a dish, clear a cell.
    const tuesdayFirst = generated[1]!.breakfast[0]!;
    await page
      .locator(`#weekBody tr >> nth=1 >> td[data-cell-meal="breakfast"] [data-remove="${tuesdayFirst}"]`)
      .click();
    expect((await week())[1]!.breakfast).not.toContain(tuesdayFirst);
    await page.locator('#weekBody tr >> nth=2 >> td[data-cell-meal="dinner"] [data-clear-cell]').click();
    expect((await week())[2]!.dinner).toEqual([]);
    await expect(page.locator('#weekBody tr').nth(2).locator('td').nth(1)).toHaveText('正餐：—');

    // Next week: empty table, no record made by looking; the range line says so.
    await page.locator('#weekNext').click();
    await page.locator('#weekNext').click();
    await expect(page.locator('#weekRange')).toHaveText('第+2周 12月28日 ~ 1月3日');
    await expect(page.locator('#weekBody tr.today')).toHaveCount(0);
    const stored = (await storedJson(page, 'orlune_recipe_v1')) as {
      weekOffset: number;
      weeks: Record<string, unknown>;
    };
    expect(stored.weekOffset).toBe(2);
    expect(Object.keys(stored.weeks)).toEqual(['0']);

    // The menu image of an empty week still downloads, named after the stage.
    const download = page.waitForEvent('download');
    await page.locator('#weekImgBtn').click();
    const file = await download;
    expect(file.suggestedFilename()).toBe('本周食谱_6-12岁.png');
    const png = readFileSync(await file.path());
    expect(png.subarray(1, 4).toString()).toBe('PNG');
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([1440, 1204]);

    // Add to Wednesday of that week, twice: one entry.
    await page.locator('#daySel').selectOption('2');
    await page.locator('#recBreakfast [data-add="hg008"]').click();
    await page.locator('#recBreakfast [data-add="hg008"]').click();
    expect(
      (
        (await storedJson(page, 'orlune_recipe_v1')) as {
          weeks: Record<string, Record<string, { breakfast: string[] }>>;
        }
      ).weeks['2']![2]!.breakfast,
    ).toEqual(['hg008']);
    await expect(page.locator('#weekBody tr').nth(2).locator('.dish-name')).toHaveText(['小米南瓜粥']);

    await page.locator('#weekPrev').click();
    await page.locator('#weekPrev').click();
    await page.locator('#weekPrev').click();
    await expect(page.locator('#weekRange')).toHaveText('第-1周 12月7日 ~ 12月13日');
    await page.locator('#weekNext').click();
    await page.locator('#weekClearBtn').click();
    expect((await week())[0]).toEqual({ breakfast: [], dinner: [] });
    await expect(page.locator('#weekBody .week-dish')).toHaveCount(0);

    await page.reload();
    await openDiet(page);
    await expect(page.locator('#weekRange')).toHaveText('本周 12月14日 ~ 12月20日');
    await expect(page.locator('#weekBody .week-dish')).toHaveCount(0);
    expect(errors).toEqual([]);
  });

  test("today's meals: stars, clearing the same star, favourites; unknown ids are skipped", async ({ page }) => {
    await serveCatalogue(page);
    const monday = { breakfast: ['hg008', 'gone1'], dinner: ['hg013', 'hg035'] };
    const recipe = {
      health: [],
      stage: '6-12',
      weekOffset: 1,
      weeks: { '0': { 0: monday }, '1': { 0: { breakfast: ['hg066'], dinner: [] } } },
      mealRatings: { '2026-12-01': { hg035: 4, gone2: 5 }, '2026-12-02': { hg013: 5 } },
    };
    const errors = await openApp(page, { storage: { orlune_recipe_v1: JSON.stringify(recipe) } });
    await openDiet(page);
    // The table shows next week, today's meals the current week.
    await expect(page.locator('#weekRange')).toHaveText('第+1周 12月21日 ~ 12月27日');
    await expect(page.locator('#todayMeals .dish-name')).toHaveText(['小米南瓜粥', '番茄蛋花汤', '清蒸鲈鱼']);
    await expect(page.locator('#favBox .fav-row')).toHaveText([/番茄蛋花汤\s*★★★★★\s*1次/, /清蒸鲈鱼\s*★★★★☆\s*1次/]);

    const star = (id: string, v: number) => page.locator(`#todayMeals [data-rate-dish="${id}"][data-rate="${v}"]`);
    await star('hg008', 3).click();
    await expect(page.locator('#todayMeals [data-rate-dish="hg008"].lit')).toHaveCount(3);
    await expect(page.locator('#favBox .fav-row')).toHaveCount(3);
    await star('hg035', 2).click();
    // 清蒸鲈鱼 now averages 3 over two days, 小米南瓜粥 3 over one: the count decides.
    await expect(page.locator('#favBox .fav-row')).toHaveText([
      /番茄蛋花汤/,
      /清蒸鲈鱼\s*★★★☆☆\s*2次/,
      /小米南瓜粥\s*★★★☆☆\s*1次/,
    ]);
    await star('hg008', 3).click();
    await expect(page.locator('#todayMeals [data-rate-dish="hg008"].lit')).toHaveCount(0);
    await expect(page.locator('#favBox .fav-row')).toHaveCount(2);

    const ratings = (
      (await storedJson(page, 'orlune_recipe_v1')) as { mealRatings: Record<string, Record<string, number>> }
    ).mealRatings;
    expect(ratings['2026-12-14']).toEqual({ hg008: 0, hg035: 2 });
    await page.reload();
    await openDiet(page);
    await expect(page.locator('#todayMeals [data-rate-dish="hg035"].lit')).toHaveCount(2);
    // Rated dishes climb the manual list: 番茄蛋花汤 (5 stars) leads the main meals.
    await page.locator('#mealSel').selectOption('dinner');
    await expect(names(page, 'recDinner').first()).toHaveText('番茄蛋花汤');
    await expect(page.locator('#recDinner .loved-tag').first()).toHaveText('孩子爱 ★★★★★');
    expect(errors).toEqual([]);
  });
});
