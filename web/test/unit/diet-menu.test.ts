import { afterEach, describe, expect, it, vi } from 'vitest';
import { normaliseRecipe, type Recipe } from '../../src/diet/catalogue/catalogue';
import { favourites, rangeLine } from '../../src/diet/menu/menu';
import { cellText, wrapText } from '../../src/diet/menu/menuImage';
import { computeRatingStats, starString } from '../../src/diet/menu/ratings';

afterEach(() => {
  vi.unstubAllGlobals();
});

/** Fresh diet modules over a catalogue served by a stubbed service. */
async function dietWith(list: unknown[]) {
  vi.resetModules();
  vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ ok: true, list })));
  await (await import('../../src/diet/catalogue/snapshot')).ensureRecipes();
  const { AppState } = await import('../../src/core/state');
  const { blankDietRecord } = await import('../../src/core/defaults');
  AppState.recipe = blankDietRecord();
  return {
    AppState,
    menu: await import('../../src/diet/menu/menu'),
    manual: await import('../../src/diet/ordering/manual'),
    ratings: await import('../../src/diet/menu/ratings'),
    record: await import('../../src/diet/record'),
  };
}

const stored = () => JSON.parse(localStorage.getItem('orlune_recipe_v1') ?? 'null');

describe('range line', () => {
  it.each([
    // Wednesday 2026-12-16
    [new Date(2026, 11, 16, 12), 0, '本周 12月14日 ~ 12月20日'],
    [new Date(2026, 11, 16, 12), -1, '第-1周 12月7日 ~ 12月13日'],
    [new Date(2026, 11, 16, 12), 2, '第+2周 12月28日 ~ 1月3日'],
    // A Sunday belongs to the week of the Monday six days before.
    [new Date(2026, 11, 20, 23, 30), 0, '本周 12月14日 ~ 12月20日'],
    // Across the start of daylight-saving time in New York (8 March 2026).
    [new Date(2026, 2, 9, 0, 30), -1, '第-1周 3月2日 ~ 3月8日'],
  ])('%s at offset %d: %s', (now, offset, text) => {
    expect(rangeLine(offset, now.getTime())).toBe(text);
  });
});

describe('ratings and favourites', () => {
  it('averages the non-zero ratings of every day', () => {
    const stats = computeRatingStats({ d1: { a: 5, b: 0, c: 'x' }, d2: { a: 4, c: 3 }, d3: null, d4: { b: 0 } });
    expect(stats.get('a')).toEqual({ average: 4.5, count: 2 });
    expect(stats.get('c')).toEqual({ average: 3, count: 1 });
    expect(stats.has('b')).toBe(false);
  });

  it.each([
    [0, '☆☆☆☆☆'],
    [2.49, '★★☆☆☆'],
    [2.5, '★★★☆☆'],
    [4.5, '★★★★★'],
    [5, '★★★★★'],
  ])('stars for %d: %s', (avg, text) => {
    expect(starString(avg)).toBe(text);
  });

  it('a second click on the same star clears it; averages follow at once', async () => {
    const { ratings } = await dietWith([{ id: 'x', name: '粥', meal: 'breakfast' }]);
    const now = new Date(2026, 11, 14, 9).getTime();
    expect(ratings.rateToday('x', 3, now)).toBe(3);
    expect(ratings.ratingStats('x')).toEqual({ average: 3, count: 1 });
    expect(ratings.rateToday('x', 5, now)).toBe(5);
    expect(ratings.rateToday('x', 5, now)).toBe(0);
    expect(ratings.ratingStats('x')).toEqual({ average: 0, count: 0 });
    expect(stored().mealRatings).toEqual({ '2026-12-14': { x: 0 } });
  });

  it('favourites: by average, then by rated days, catalogue order last; ten at most; unknown dishes left out', () => {
    const list = Array.from({ length: 14 }, (_, i) => normaliseRecipe({ id: 'r' + i, name: 'n' + i, meal: 'dinner' })!);
    const stats = new Map([
      ['r0', { average: 4.5, count: 2 }],
      ['r1', { average: 4.5, count: 4 }],
      ['r2', { average: 5, count: 1 }],
      ['gone', { average: 5, count: 9 }],
      ...list.slice(3).map((r) => [r.id, { average: 1, count: 1 }] as const),
    ]);
    const top = favourites(list, stats).map((f) => f.recipe.id);
    expect(top).toEqual(['r2', 'r1', 'r0', 'r3', 'r4', 'r5', 'r6', 'r7', 'r8', 'r9']);
  });
});

describe('week menu changes', () => {
  const catalogue = [
    { id: 'f1', name: '蒸鱼', meal: 'dinner', stage: ['6-12'], tags: ['水产'] },
    { id: 'f2', name: '虾仁', meal: 'dinner', stage: ['6-12'], tags: ['水产'] },
    { id: 'm1', name: '红烧肉', meal: 'dinner', stage: ['6-12'], tags: ['肉食'] },
    { id: 's1', name: '鱼汤', meal: 'dinner', stage: ['6-12'], type: 'soup', tags: ['水产', '汤'] },
    { id: 's2', name: '排骨汤', meal: 'dinner', stage: ['6-12'], type: 'soup', tags: ['肉食', '汤'] },
    { id: 'b1', name: '鱼粥', meal: 'breakfast', tags: ['水产'] },
    { id: 'b2', name: '肉包', meal: 'breakfast', tags: ['肉食'] },
  ];

  it('the manual filter narrows generation too', async () => {
    const { manual, menu, record } = await dietWith(catalogue);
    manual.toggleFacet('主材', '水产');
    menu.generateShownWeek();
    const week = record.weekAt(0, false)!;
    const ids = record.weekIds(week);
    expect(new Set(ids)).toEqual(new Set(['f1', 'f2', 's1', 'b1']));
    for (let d = 0; d < 7; d++) expect(week[d]!.dinner[0]).toBe('s1');
    expect(stored().weeks['0']).toEqual(week);
  });

  it('a meal with nothing to pick keeps its slots, and the parent is told why', async () => {
    const { manual, menu, record } = await dietWith(catalogue);
    menu.addToWeek('m1', 'dinner', 0);
    manual.setSearch('粥');
    menu.generateShownWeek();
    const week = record.weekAt(0, false)!;
    for (let d = 0; d < 7; d++) expect(week[d]!.breakfast).toEqual(['b1', 'b1']);
    expect(week[0]!.dinner).toEqual(['m1']);
    expect(stored().weeks['0']).toEqual(week);
    expect(document.querySelector('.toast')?.textContent).toBe(
      '已生成整周早餐；没有符合筛选条件的正餐菜，正餐保持原样，先「清除筛选」再生成',
    );
  });

  it('adding keeps one entry per slot; deleting removes every occurrence; only touched weeks are stored', async () => {
    const { menu, record, AppState } = await dietWith(catalogue);
    menu.stepWeek(1);
    menu.addToWeek('f1', 'dinner', 3);
    menu.addToWeek('f1', 'dinner', 3);
    menu.addToWeek('f1', 'breakfast', 3);
    expect(record.weekAt(1, false)![3]).toEqual({ breakfast: ['f1'], dinner: ['f1'] });
    menu.stepWeek(1);
    expect(Object.keys(AppState.recipe.weeks)).toEqual(['1']);

    menu.stepWeek(-1);
    record.weekAt(1, false)![4]!.dinner = ['f2', 'm1', 'f2'];
    menu.removeFromSlot(4, 'dinner', 'f2');
    expect(record.weekAt(1, false)![4]!.dinner).toEqual(['m1']);
    menu.clearSlot(3, 'breakfast');
    expect(stored().weeks['1'][3]).toEqual({ breakfast: [], dinner: ['f1'] });
    menu.clearShownWeek();
    expect(stored().weeks['1']).toEqual(record.emptyWeek());
    expect(stored().weekOffset).toBe(1);
  });

  it('a damaged diet record is repaired in memory before use', async () => {
    const { menu, record, AppState } = await dietWith(catalogue);
    AppState.recipe = { health: 'x', stage: '99', weeks: [], weekOffset: '2', mealRatings: null } as never;
    expect(record.diet()).toEqual({ health: [], stage: '6-12', weeks: {}, weekOffset: 0, mealRatings: {} });
    (AppState.recipe.weeks as Record<string, unknown>)['0'] = { 2: { breakfast: 'b1', dinner: [5, 'f1'] } };
    menu.addToWeek('b2', 'breakfast', 2);
    expect(record.weekAt(0, false)![2]).toEqual({ breakfast: ['b2'], dinner: [5, 'f1'] });
    expect(record.slotIds(record.weekAt(0, false), 2, 'dinner')).toEqual(['f1']);
  });
});

describe('menu image text', () => {
  const tenWide = (s: string) => [...s].length * 10;

  it.each([
    ['一二三四五', 25, ['一二', '三四', '五']],
    ['一二三四五六七八', 20, ['一二', '三四', '五六']], // the fourth line is dropped without a mark
    ['🍲汤面', 20, ['🍲汤', '面']], // an emoji is one character
    ['', 20, []],
    ['宽', 5, ['宽']], // a single character wider than the cell still stands
  ])('%j in %d wide → %j', (text, width, lines) => {
    expect(wrapText(text, width, tenWide)).toEqual(lines);
  });

  it('names the known dishes of a cell, soups first marked', () => {
    const dishes = new Map<string, Recipe>(
      [
        normaliseRecipe({ id: 's', name: '鱼汤', meal: 'dinner', type: 'soup' })!,
        normaliseRecipe({ id: 'd', name: '红烧肉', meal: 'dinner' })!,
      ].map((r) => [r.id, r]),
    );
    expect(cellText(['s', 'gone', 'd'], (id) => dishes.get(id))).toBe('🍲鱼汤、红烧肉');
    expect(cellText([], (id) => dishes.get(id))).toBe('');
  });
});
