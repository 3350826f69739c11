import { expect, test, type Page } from '@playwright/test';
import { enterTab, openApp, storedJson } from './helpers';

const json = (v: unknown) => JSON.stringify(v);

// A boy born 2018-01-07: at 2026-12-01 he is 8 years 10 months old with BMI 15.74 (the WHO
// median is about 15.9); at 2024-01-07 he was exactly 6 with BMI 16.50 (WS/T 586: 超重 from 16.4).
const RECIPE = json({
  health: [
    { date: '2024-01-07', height: 115, weight: 21.82 },
    { date: '2026-12-01', height: '130', weight: '26.6' },
  ],
  stage: '6-12',
  weeks: {},
  weekOffset: 0,
  mealRatings: {},
});

async function openDiet(page: Page): Promise<void> {
  await enterTab(page, 'check');
}

test('growth card grades by the child references; without a gender the adult cut-offs return with a hint', async ({
  page,
}) => {
  const errors = await openApp(page, {
    storage: {
      orlune_profile_v1: json({ name: '苗苗', gender: '男', birthday: '2018-01-07' }),
      orlune_recipe_v1: RECIPE,
    },
  });
  await openDiet(page);
  const line = page.locator('#bmiInfo');
  await expect(line).toHaveText(
    '最新 2026-12-01 · BMI 15.7 · 正常 （均衡推荐） · 按 WS/T 586-2018 与 WS/T 456-2014 儿童标准',
  );
  await expect(line).toHaveClass(/bmi-normal/);
  await expect(page.locator('#histBox .hist-bmi')).toHaveText(['BMI 15.7 正常', 'BMI 16.5 超重']);

  // The chart: five percentile curves, both records, the latest marked and worded.
  const chart = page.locator('#bmiAgeBox svg');
  await expect(chart.locator('polyline.pcurve')).toHaveCount(5);
  await expect(chart.locator('.plabel')).toHaveText(['P3', 'P15', 'P50', 'P85', 'P97']);
  await expect(chart.locator('path.bmi-points')).toHaveAttribute('data-count', '1');
  await expect(chart.locator('circle.bmi-point.latest title')).toHaveText('2026-12-01 BMI 15.7');
  await expect(page.locator('#bmiAgeBox .bmi-age-summary')).toHaveText(
    '最新 2026-12-01 · BMI 15.7 · 约第 44 百分位，处于正常范围',
  );
  await expect(chart).toHaveAttribute('aria-label', 'BMI 年龄百分位图：约第 44 百分位，处于正常范围');

  // The parent clears the gender in the profile.
  await page.locator('.nav-btn[data-tab="settings"]').click();
  await page.locator('[data-pf="gender"]').selectOption('');
  await openDiet(page);
  const adult =
    '最新 2026-12-01 · BMI 15.7 · 偏瘦 （推荐偏高热量菜）（在个人资料中填写孩子的生日和性别，可按儿童标准判断）';
  await expect(line).toHaveText(adult);
  await expect(line).toHaveClass(/bmi-thin/);
  await expect(page.locator('#histBox .hist-bmi')).toHaveText(['BMI 15.7 偏瘦', 'BMI 16.5 偏瘦']);
  await expect(page.locator('#bmiAgeBox')).toHaveText(/填写孩子的生日和性别后/);
  await expect(page.locator('#bmiAgeBox svg')).toHaveCount(0);
  expect(((await storedJson(page, 'orlune_profile_v1')) as { gender?: string }).gender ?? '').toBe('');

  await page.reload();
  await openDiet(page);
  await expect(line).toHaveText(adult);
  expect(errors).toEqual([]);
});

test('a birthday after the record gives the adult cut-offs and says why', async ({ page }) => {
  await openApp(page, {
    storage: { orlune_profile_v1: json({ gender: '女', birthday: '2027-03-01' }), orlune_recipe_v1: RECIPE },
  });
  await openDiet(page);
  await expect(page.locator('#bmiInfo')).toHaveText(
    '最新 2026-12-01 · BMI 15.7 · 偏瘦 （推荐偏高热量菜）（个人资料中的生日晚于测量日期，未按儿童标准判断）',
  );
  await expect(page.locator('#bmiAgeBox')).toHaveText(/记录孩子 2 至 18 岁时的身高和体重后/);
});
