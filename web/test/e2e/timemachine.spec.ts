import { expect, test, type Page } from '@playwright/test';
import { openApp, storedJson } from './helpers';

// Monday 2026-12-14 in Shanghai (the helpers' fixed clock).
const J = JSON.stringify;

/** Six events on 2026-12-03, events in November and in 2025, and a check-in dated tomorrow. */
const STORE: Record<string, string> = {
  orlune_profile_v1: J({ name: '苗苗', startDate: '2025-06-01' }),
  orlune_tasks_v1: J([
    { id: 't1', name: '阅读', target: '', emoji: '📖' },
    { id: 't2', name: '跳绳', target: '', emoji: '🏃' },
  ]),
  orlune_taskcheck_v1: J({
    '2026-12-03': { t1: true, t2: true },
    '2026-12-15': { t1: true },
    '2026-11-20': { t1: true },
  }),
  orlune_shortterm_v1: J([
    { date: '2026-12-20', name: '跳绳200个', pinned: true },
    { date: '2026-12-03', name: '背古诗' },
  ]),
  orlune_milestone_v1: J({ '2026-12-20||跳绳200个': { done: true, date: '2026-12-03' }, '2026-12-03||背古诗': true }),
  orlune_recipe_v1: J({
    health: [
      { date: '2026-12-03', height: 132, weight: 29 },
      { date: '2025-09-01', height: 128, weight: 26 },
    ],
    stage: '6-12',
    weeks: {},
    weekOffset: 0,
    mealRatings: {},
  }),
  orlune_companion_v1_history_cleaned: '1',
  orlune_companion_v1_history: J([
    { date: '2026-12-03', name: '小熊', total: 4, distract: 1, score: 85 },
    { date: new Date('2026-12-03T20:00:00+08:00').getTime(), name: '小兔', total: 2, distract: 0, score: 3 },
  ]),
  orlune_readingplans_v1: J([
    { id: 'b1', name: '西游记', mode: 'pages', daily: 10, total: 100, startDate: '2026-11-01' },
  ]),
  orlune_reading_v1: J([
    { bookId: 'b1', date: '2026-11-10', amount: 60 },
    { bookId: 'b1', date: '2026-11-18', amount: 40 },
  ]),
};

async function openTimeMachine(page: Page, storage: Record<string, string> = STORE, now?: Date): Promise<string[]> {
  const errors = await openApp(page, { storage, now });
  await page.locator('#dateBadge').click();
  await expect(page.locator('#tab-growth')).toHaveClass(/active/);
  // The tab's code arrives on first entry; its controls act once it has drawn.
  await expect(page.locator('#tlTitle')).not.toBeEmpty();
  return errors;
}

const cards = (page: Page) => page.locator('#timeline .tl-card');
const cardLines = (page: Page) => cards(page).locator('.tl-title').allInnerTexts();

test.describe('time machine: timeline', () => {
  test('year and month periods, navigation, mode buttons back to today; a book finished on its last log day is saved', async ({
    page,
  }) => {
    const errors = await openTimeMachine(page);
    await expect(page.locator('#tlTitle')).toHaveText('2026 年');
    // Oldest first; one day's events in reverse derivation order; tomorrow's check-in absent.
    expect(await cards(page).evaluateAll((els) => els.map((el) => getComputedStyle(el, '::before').content))).toEqual([
      '"2026-11-18"',
      '"2026-11-20"',
      ...Array<string>(6).fill('"2026-12-03"'),
    ]);
    expect(await cardLines(page)).toEqual([
      '📚 读完《西游记》',
      '✅ 任务打卡 ×1',
      '🤝 学伴 · 小兔',
      '🤝 学伴 · 小熊',
      '📏 身高体重记录',
      '✅ 任务打卡 ×2',
      '🎯 目标达成：背古诗',
      '⭐ 置顶目标达成：跳绳200个',
    ]);
    await expect(cards(page).first().locator('.tl-sub')).toHaveText('起 2026-11-01 · 共 18 天 · 100 页');
    // The automatic finish reached storage.
    expect(await storedJson(page, 'orlune_readingplans_v1')).toMatchObject([
      { id: 'b1', total: -100, finishDate: '2026-11-18' },
    ]);

    await page.locator('#tlPrev').click();
    await expect(page.locator('#tlTitle')).toHaveText('2025 年');
    expect(await cardLines(page)).toEqual(['🚀 启用「Orlune」', '📏 身高体重记录']);
    await page.locator('#tlNext').click();
    await page.locator('#tlNext').click();
    await expect(page.locator('#tlTitle')).toHaveText('2027 年');
    await expect(page.locator('#timeline')).toHaveText('本类暂无记录');
    await page.locator('#tlToday').click();
    await expect(page.locator('#tlTitle')).toHaveText('2026 年');

    await page.locator('.tl-mode[data-mode="month"]').click();
    await expect(page.locator('.tl-mode[data-mode="month"]')).toHaveClass(/active/);
    await expect(page.locator('.tl-mode[data-mode="year"]')).not.toHaveClass(/active/);
    await expect(page.locator('#tlTitle')).toHaveText('2026 年 12 月');
    await expect(cards(page)).toHaveCount(6);
    await page.locator('#tlPrev').click();
    await expect(page.locator('#tlTitle')).toHaveText('2026 年 11 月');
    expect(await cardLines(page)).toEqual(['📚 读完《西游记》', '✅ 任务打卡 ×1']);
    await page.locator('#tlPrev').click();
    await page.locator('.tl-mode[data-mode="year"]').click();
    await expect(page.locator('#tlTitle')).toHaveText('2026 年');
    await page.locator('#tlPrev').click();
    await page.locator('.tl-mode[data-mode="month"]').click();
    await expect(page.locator('#tlTitle')).toHaveText('2026 年 12 月');
    expect(errors).toEqual([]);
  });

  test('the path: points in one row, arrow and end ring; a resize to a narrow window redraws in two columns', async ({
    page,
  }) => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await openTimeMachine(page);
    await page.locator('.tl-mode[data-mode="month"]').click();
    await page.locator('#tlPrev').click(); // November: two events, four points at most per row
    const area = page.locator('#timeline');
    const width = await area.evaluate((el) => el.clientWidth);
    const cols = Math.max(2, Math.floor((width - 32) / 150));
    const d = await area.locator('svg path.tl-route').getAttribute('d');
    const p = (width - 32) / cols;
    const x = (c: number) => String(Math.round((16 + p * (c + 0.5)) * 100) / 100);
    expect(d).toBe(
      `M ${x(0)} 62 C ${x(0)} 62 ${x(1)} 62 ${x(1)} 62 C ${x(1)} 62 ${x(2)} 62 ${x(2)} 62 C ${x(2)} 62 ${x(3)} 62 ${x(3)} 62`,
    );
    await expect(area.locator('svg polygon')).toHaveCount(1);
    // One dot path per type present (a book and a check-in), centred on the points.
    await expect(area.locator('svg path.tl-dots')).toHaveCount(2);
    await expect(area.locator('svg path.tl-dots[data-type="book"]')).toHaveAttribute(
      'd',
      `M${Math.round((16 + p * 0.5 - 6) * 100) / 100} 62a6 6 0 1 0 12 0a6 6 0 1 0 -12 0`,
    );
    await expect(area.locator('svg circle')).toHaveAttribute('cx', x(3));

    // Narrow window: two columns; the drawing follows once resizing has stopped.
    await page.setViewportSize({ width: 390, height: 844 });
    await expect
      .poll(() => area.locator('.tl-canvas').evaluate((el) => el.getBoundingClientRect().height))
      .toBe(16 + 2 * 180 + 16);
    const narrow = await area.evaluate((el) => el.clientWidth);
    expect(narrow).toBeLessThan(400);
    await expect(area.locator('.tl-canvas')).toHaveCSS('width', narrow + 'px');
  });

  test('legend filter: one type, dims the others, empty period text, calendar unaffected; cleared by a second click', async ({
    page,
  }) => {
    await openTimeMachine(page);
    const chip = page.locator('#tmLegend .tm-chip[data-type="companion"]');
    await expect(page.locator('#tmLegend .tm-chip')).toHaveText([
      '启用',
      '目标达成',
      '置顶目标达成',
      '任务打卡',
      '身高体重',
      '学伴',
      '读完一本书',
      '完成计划',
    ]);
    await chip.click();
    await expect(chip).toHaveClass(/active/);
    await expect(page.locator('#tmLegend .tm-chip.dim')).toHaveCount(7);
    await expect(page.locator('#tmLegend .tm-chip[data-type="task"]')).toHaveCSS('opacity', '0.45');
    expect(await cardLines(page)).toEqual(['🤝 学伴 · 小兔', '🤝 学伴 · 小熊']);
    await expect(cards(page).first()).toHaveCSS('border-bottom-color', 'rgb(224, 122, 214)');
    await expect(cards(page).last().locator('.tl-sub')).toHaveText('专注 4 个番茄 · 走神 1 次 · 评分 ★★★★☆');
    await expect(cards(page).first().locator('.tl-sub')).toHaveText('专注 2 个番茄 · 走神 0 次 · 评分 ★★★☆☆');
    await page.locator('#tlPrev').click();
    await expect(page.locator('#timeline')).toHaveText('本类暂无记录');
    await page.locator('.tm-view-btn[data-view="calendar"]').click();
    await expect(page.locator('#tm-timeline')).toBeHidden();
    await expect(page.locator('#calGrid [data-day="2026-12-03"] .cal-icons')).toHaveText('⭐🎯✅📏+2');
    await page.locator('.tm-view-btn[data-view="timeline"]').click();
    await chip.click();
    await expect(page.locator('#tmLegend .tm-chip.dim')).toHaveCount(0);
    await expect(cards(page)).toHaveCount(2);
  });
});

test.describe('time machine: calendar and day popup', () => {
  test('grid from Monday, icons and "+N", today outlined, future days empty; popup lists the day, closes four ways', async ({
    page,
  }) => {
    const errors = await openTimeMachine(page);
    await page.locator('.tm-view-btn[data-view="calendar"]').click();
    await expect(page.locator('#calTitle')).toHaveText('2026年12月');
    // 1 December 2026 is a Tuesday: one blank cell first.
    await expect(page.locator('#calGrid > *').first()).toHaveClass(/cal-blank/);
    await expect(page.locator('#calGrid .cal-blank')).toHaveCount(1);
    await expect(page.locator('#calGrid [data-day]')).toHaveCount(31);
    const day3 = page.locator('#calGrid [data-day="2026-12-03"]');
    await expect(day3).toHaveClass(/has-events/);
    await expect(day3.locator('.cal-more')).toHaveText('+2');
    await expect(page.locator('#calGrid .today')).toHaveAttribute('data-day', '2026-12-14');
    await expect(page.locator('#calGrid .today')).toHaveCSS('outline-style', 'solid');
    await expect(page.locator('#calGrid [data-day="2026-12-15"]')).not.toHaveClass(/has-events/);
    await expect(page.locator('#calGrid [data-day="2026-12-15"] .cal-icons')).toHaveText('');

    const mask = page.locator('#calMask');
    await day3.click();
    await expect(mask).toHaveClass(/show/);
    await expect(page.locator('#calDetail h4')).toHaveText('2026-12-03 · 共 6 条');
    await expect(page.locator('#calDetail .cal-ev-title')).toHaveText([
      '置顶目标达成：跳绳200个',
      '目标达成：背古诗',
      '任务打卡 ×2',
      '身高体重记录',
      '学伴 · 小熊',
      '学伴 · 小兔',
    ]);
    await expect(page.locator('#calPopClose')).toBeFocused();
    await page.locator('#calPopClose').click();
    await expect(mask).not.toHaveClass(/show/);
    await expect(day3).toBeFocused();

    await page.locator('#calGrid [data-day="2026-12-02"]').click();
    await expect(page.locator('#calDetail')).toContainText('2026-12-02 · 共 0 条');
    await expect(page.locator('#calDetail')).toContainText('这一天没有记录');
    await page.locator('.cal-pop').click(); // inside the box: stays open
    await expect(mask).toHaveClass(/show/);
    await mask.click({ position: { x: 5, y: 5 } });
    await expect(mask).not.toHaveClass(/show/);

    await day3.click();
    await page.keyboard.press('Tab');
    await expect(page.locator('#calPopClose')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(mask).not.toHaveClass(/show/);

    await day3.click();
    await page.goBack();
    await expect(mask).not.toHaveClass(/show/);
    await expect(page.locator('#tab-growth')).toHaveClass(/active/);

    // Across the turn of the year and back to today's month.
    for (let i = 0; i < 12; i++) await page.locator('#calPrev').click();
    await expect(page.locator('#calTitle')).toHaveText('2025年12月');
    await page.locator('#calNext').click();
    await expect(page.locator('#calTitle')).toHaveText('2026年1月');
    await page.locator('#calToday').click();
    await expect(page.locator('#calTitle')).toHaveText('2026年12月');
    expect(errors).toEqual([]);
  });

  test('view state is kept when the tab is left and entered again; a reload starts afresh', async ({ page }) => {
    await openTimeMachine(page);
    await page.locator('.tl-mode[data-mode="month"]').click();
    await page.locator('#tlPrev').click();
    await page.locator('#tmLegend .tm-chip[data-type="book"]').click();
    await page.locator('.tm-view-btn[data-view="calendar"]').click();
    await page.locator('#calPrev').click();
    await page.locator('.nav-btn[data-tab="today"]').click();
    // New data meanwhile: a check-in today shows on re-entry.
    await page.locator('#taskList input[data-task]').first().check();
    await page.locator('#dateBadge').click();
    await expect(page.locator('#calTitle')).toHaveText('2026年11月');
    await page.locator('#calNext').click();
    await expect(page.locator('#calGrid [data-day="2026-12-14"] .cal-icons')).toHaveText('✅');
    await page.locator('.tm-view-btn[data-view="timeline"]').click();
    await expect(page.locator('#tlTitle')).toHaveText('2026 年 11 月');
    expect(await cardLines(page)).toEqual(['📚 读完《西游记》']);

    await page.reload();
    await page.locator('#dateBadge').click();
    await expect(page.locator('#tlTitle')).toHaveText('2026 年');
    await expect(page.locator('#tmLegend .tm-chip.active')).toHaveCount(0);
  });

  test('January of a year without events: empty timeline; "‹" goes to the previous year', async ({ page }) => {
    await openTimeMachine(page, STORE, new Date('2027-01-05T10:00:00+08:00'));
    await expect(page.locator('#tlTitle')).toHaveText('2027 年');
    await expect(page.locator('#timeline .tl-empty')).toHaveText('本类暂无记录');
    await page.locator('#tlPrev').click();
    await expect(page.locator('#tlTitle')).toHaveText('2026 年');
    await expect(cards(page)).toHaveCount(9); // the check-in of 2026-12-15 is in the past now
  });
});

test.describe('time machine: bad input', () => {
  test('garbage in every source: the tab draws what it can, texts stay text, no errors', async ({ page }) => {
    const errors = await openTimeMachine(page, {
      orlune_profile_v1: J({ name: '<img src=x onerror="window.__pwned=1">', startDate: '2026-12-01' }),
      orlune_tasks_v1: J([null, 5, { id: 't1', name: '<b>读</b>' }]),
      orlune_taskcheck_v1: J({ '2026-12-02': { t1: true, gone: true }, junk: { t1: true }, '2026-12-04': 'yes' }),
      orlune_shortterm_v1: J([null, { date: 7, name: {} }]),
      orlune_milestone_v1: J([1, 2]),
      orlune_recipe_v1: J({ health: [null, 'x', { date: 'someday', height: '<i>', weight: null }] }),
      orlune_companion_v1_history_cleaned: '1',
      orlune_companion_v1_history: J([
        null,
        [1],
        { date: '2026-12-05T08:00:00', name: '<script>', score: 'abc' },
        { date: 'not a date' },
        { date: 1e300 },
      ]),
      orlune_readingplans_v1: J([{ id: 'b', name: 'x', total: 'lots' }]),
      orlune_plans_v1: '{not json',
    });
    await expect(page.locator('#tlTitle')).toHaveText('2026 年');
    expect(await cardLines(page)).toEqual(['🚀 启用「Orlune」', '✅ 任务打卡 ×2', '🤝 学伴 · <script>']);
    await expect(cards(page).first().locator('.tl-sub')).toHaveText('<img src=x onerror="window.__pwned=1"> 开始使用');
    await expect(cards(page).nth(1).locator('.tl-sub')).toHaveText('<b>读</b>、');
    await expect(page.locator('#timeline img, #timeline b, #timeline script')).toHaveCount(0);
    await page.locator('.tm-view-btn[data-view="calendar"]').click();
    await page.locator('#calGrid [data-day="2026-12-05"]').click();
    await expect(page.locator('#calDetail .cal-ev-sub')).toHaveText('专注 0 个番茄 · 走神 0 次 · 评分 ☆☆☆☆☆');
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(errors).toEqual([]);
  });

  test('an unreadable companion history gives no companion events; the rest still shows', async ({ page }) => {
    const errors = await openTimeMachine(page, {
      orlune_profile_v1: J({ startDate: '2026-12-01' }),
      orlune_companion_v1_history_cleaned: '1',
      orlune_companion_v1_history: '[{"date": "2026-12-02"',
    });
    expect(await cardLines(page)).toEqual(['🚀 启用「Orlune」']);
    expect(errors).toEqual([]);
  });
});
