import { describe, expect, it } from 'vitest';
import { normaliseRecipe, type Ingredient, type Recipe } from '../../src/diet/catalogue/catalogue';
import {
  applyManualFilter,
  bodyTypeBonus,
  chipCounts,
  dishPool,
  emptyFacets,
  generateWeek,
  manualOrder,
  mulberry32,
  pageOf,
  seededShuffle,
  swapDish,
  tagSet,
  weeklyPick,
  type ManualFilter,
} from '../../src/diet/engine/engine';
import { emptyWeek, weekIds, type WeekRecord } from '../../src/diet/record';

let seq = 0;
function dish(partial: Partial<Recipe> & { meal?: string }): Recipe {
  seq += 1;
  return normaliseRecipe({ id: 'r' + seq, name: 'dish' + seq, meal: 'dinner', stage: ['6-12'], tags: [], ...partial })!;
}

const lookupIn = (list: readonly Recipe[]) => (id: string) => list.find((r) => r.id === id);
const noBonus = () => 0;
/** A repeatable stand-in for Math.random. */
const seeded = (n: number) => mulberry32(n);
const filterOf = (
  search = '',
  picks: Partial<Record<keyof ReturnType<typeof emptyFacets>, string[]>> = {},
): ManualFilter => {
  const facets = emptyFacets();
  for (const [g, values] of Object.entries(picks)) for (const v of values!) facets[g as keyof typeof facets].add(v);
  return { search, facets };
};

describe('dish pools', () => {
  const breakfastOtherStage = dish({ meal: 'breakfast', stage: ['15-18'] });
  const dinnerOtherStage = dish({ stage: ['3-6'] });
  const dinnerNoStage = normaliseRecipe({ id: 'nostage', name: 'x', meal: 'dinner' })!;
  const stageAsText = normaliseRecipe({ id: 'text', name: 'y', meal: 'dinner', stage: '6-12' })!;
  const side = dish({ isSide: true, partner: 'x' });
  const ok = dish({});
  const all = [breakfastOtherStage, dinnerOtherStage, dinnerNoStage, stageAsText, side, ok];

  it('offers breakfasts to every stage, main meals only to the stages they list, side dishes never', () => {
    expect(dishPool(all, 'breakfast', '6-12')).toEqual([breakfastOtherStage]);
    expect(dishPool(all, 'dinner', '6-12')).toEqual([stageAsText, ok]);
    expect(dishPool(all, 'dinner', '3-6')).toEqual([dinnerOtherStage]);
  });
});

describe('manual filter', () => {
  const ingredients: Ingredient[] = [
    { id: 'egg', name: '鸡蛋', alias: ['鸡子'] },
    { id: 'tomato', name: '番茄', alias: ['西红柿', ''] },
    { id: 'none', name: '', alias: [] },
  ];
  const eggs = dish({ name: '炒蛋', ingredients: ['西红柿2个', '鸡蛋1个'], tags: ['禽蛋', '炒'] });
  const soup = dish({ name: 'Miso 汤', type: 'soup', ingredients: ['豆腐'], tags: ['菌豆', '汤', '煮'] });
  const fish = dish({ name: '蒸鱼', ingredients: ['鲈鱼'], tags: ['水产', '补脑益智', '蒸'] });
  const pool = [eggs, soup, fish];

  it.each([
    ['', ['炒蛋', 'Miso 汤', '蒸鱼']],
    ['番茄', ['炒蛋']], // the line says 西红柿; the other name of that ingredient finds it
    ['鸡子', ['炒蛋']],
    ['  miso ', ['Miso 汤']], // trimmed, any letter case
    ['SOUP', ['Miso 汤']], // `type` is searchable
    ['补脑', ['蒸鱼']], // tags are searchable
    ['豆腐', ['Miso 汤']],
    ['牛肉', []],
  ])('search %j keeps %j', (search, expected) => {
    expect(applyManualFilter(pool, filterOf(search), ingredients).map((r) => r.name)).toEqual(expected);
  });

  it('an ingredient with an empty name relates to no dish', () => {
    expect(applyManualFilter([fish], filterOf('鸡'), ingredients)).toEqual([]);
  });

  it('facet values within a group are alternatives; groups combine', () => {
    const names = (f: ManualFilter) => applyManualFilter(pool, f, ingredients).map((r) => r.name);
    expect(names(filterOf('', { 主材: ['禽蛋', '水产'] }))).toEqual(['炒蛋', '蒸鱼']);
    expect(names(filterOf('', { 主材: ['禽蛋', '水产'], 烹饪方式: ['蒸'] }))).toEqual(['蒸鱼']);
    expect(names(filterOf('', { 形式: ['汤'], 主材: ['水产'] }))).toEqual([]);
  });

  it('chip counts ignore their own group, follow the other groups and the search, and sum over meals', () => {
    const breakfast = [dish({ meal: 'breakfast', tags: ['禽蛋', '蒸'] })];
    const counts = chipCounts([pool, breakfast], filterOf('', { 主材: ['水产'] }), ingredients);
    // 主材 chips count as if no 主材 were chosen.
    expect(counts.get('主材')!.get('禽蛋')).toBe(2);
    expect(counts.get('主材')!.get('水产')).toBe(1);
    // Other groups count only dishes the 水产 choice keeps.
    expect(counts.get('烹饪方式')!.get('蒸')).toBe(1);
    expect(counts.get('烹饪方式')!.get('炒')).toBe(0);
    const searched = chipCounts([pool, breakfast], filterOf('番茄'), ingredients);
    expect(searched.get('主材')!.get('禽蛋')).toBe(1);
  });
});

describe('body-type bonus', () => {
  it.each([
    [['骨骼发育', '滋补养身'], '偏瘦', 2],
    [['补脑益智'], '偏瘦', 2],
    [['清热解暑'], '偏瘦', 0],
    [['增强免疫', '滋补养身'], '超重', 1],
    [['滋补养身'], '超重', -1],
    [['清热解暑', '增强免疫'], '超重', 2],
    [['补脑益智'], '超重', 0],
    [['骨骼发育', '增强免疫'], '正常', 0],
    [['骨骼发育'], null, 0],
  ] as const)('%j for %s gives %d', (tags, bodyType, bonus) => {
    expect(bodyTypeBonus(new Set(tags), bodyType)).toBe(bonus);
  });
});

describe('manual list order', () => {
  it('mulberry32 draws the fixed sequence of its seed', () => {
    const draw = mulberry32(9974);
    expect([draw(), draw(), draw()].map((x) => x.toFixed(12))).toEqual([
      '0.685713508166',
      '0.746416615788',
      '0.309685975779',
    ]);
  });

  it('counter 0 keeps catalogue order; each counter gives its own fixed permutation', () => {
    const ten = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
    expect(seededShuffle(ten, 0)).toEqual(ten);
    expect(seededShuffle(ten, 1)).toEqual([4, 0, 8, 7, 5, 1, 3, 2, 9, 6]);
    expect(seededShuffle(ten, 1)).toEqual([4, 0, 8, 7, 5, 1, 3, 2, 9, 6]);
    expect(seededShuffle(ten, 2)).toEqual([1, 3, 6, 9, 7, 0, 5, 4, 8, 2]);
    expect(ten).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  });

  it('sorts by bonus, then average rating, keeping the shuffled order for ties', () => {
    const list = Array.from({ length: 10 }, (_, i) => dish({ name: 'd' + i }));
    const bonus = new Map([[list[9]!, 2]]);
    const average = new Map([
      [list[8]!, 4],
      [list[7]!, 4.5],
    ]);
    const order = manualOrder(
      list,
      1,
      (r) => bonus.get(r) ?? 0,
      (r) => average.get(r) ?? 0,
    ).map((r) => r.name);
    // Shuffled: d4 d0 d8 d7 d5 d1 d3 d2 d9 d6 → d9 (bonus) first, then d7, d8 (ratings), then the rest as shuffled.
    expect(order).toEqual(['d9', 'd7', 'd8', 'd4', 'd0', 'd5', 'd1', 'd3', 'd2', 'd6']);
  });

  it.each([
    [23, 0, 0, 3, 10],
    [23, 2, 2, 3, 3],
    [23, 5, 2, 3, 3], // a page left behind by a shrinking list shows the last page
    [23, -1, 0, 3, 10],
    [0, 4, 0, 1, 0],
    [10, 1, 0, 1, 10],
  ])('%d dishes at stored page %d show page %d of %d with %d dishes', (n, stored, page, pageCount, shown) => {
    const r = pageOf(
      Array.from({ length: n }, (_, i) => i),
      stored,
    );
    expect([r.page, r.pageCount, r.items.length]).toEqual([page, pageCount, shown]);
  });
});

describe('weekly pick', () => {
  it('takes only unused candidates while there are any, and fails without candidates', () => {
    const fish = dish({ tags: ['水产', '补脑益智'] });
    const meat = dish({ tags: ['肉食', '滋补养身'] });
    const fish2 = dish({ tags: ['水产', '补脑益智'] });
    for (let s = 1; s <= 20; s++) {
      const pick = weeklyPick([fish, meat, fish2], {
        used: new Set([fish2.id]),
        counts: new Map(),
        bonusOf: noBonus,
        random: seeded(s),
      });
      expect([fish.id, meat.id]).toContain(pick!.id);
    }
    const allUsed = new Set([fish.id, meat.id]);
    expect(
      weeklyPick([fish, meat], { used: allUsed, counts: new Map(), bonusOf: noBonus, random: seeded(1) }),
    ).not.toBeNull();
    expect(weeklyPick([], { used: new Set(), counts: new Map(), bonusOf: noBonus, random: seeded(1) })).toBeNull();
  });

  it('chooses among the best three only, and counts the chosen dish', () => {
    const strong = [0, 1, 2].map(() => dish({ tags: ['蔬果'] }));
    const weak = [0, 1, 2, 3].map(() => dish({ tags: ['水产'] }));
    const seen = new Set<string>();
    for (let s = 1; s <= 60; s++) {
      const counts = new Map([['水产', 5]]);
      const used = new Set<string>();
      const pick = weeklyPick([...weak, ...strong], { used, counts, bonusOf: noBonus, random: seeded(s) })!;
      seen.add(pick.id);
      expect(used).toEqual(new Set([pick.id]));
      expect(counts.get('蔬果')).toBe(1);
    }
    expect(seen).toEqual(new Set(strong.map((r) => r.id)));
  });

  // With a random source that always draws 0 the best-scoring dish is chosen, so the scores show.
  it.each([
    // 水产 used twice: 1 − 2 = −1, plus 1.5 × bonus 1 = 0.5, beats a dish without variety tags (0).
    ['bonus 1 against nothing', [[], 0], [['水产'], 1], 1],
    // …but loses to a fresh class (1).
    ['bonus 1 against a fresh class', [['蔬果'], 0], [['水产'], 1], 0],
    // A repeated fresh tag counts each time: 1 + 1 = 2 beats 1.5 × 1 = 1.5 of a bonus dish without tags.
    ['a tag listed twice', [['蔬果', '蔬果'], 0], [[], 1], 0],
    // Tags of other groups add nothing.
    ['tags of other groups', [['汤', '蒸'], 0], [['骨骼发育'], 0], 1],
  ] as const)('scores: %s', (_name, a, b, winner) => {
    const first = dish({ tags: [...a[0]] });
    const second = dish({ tags: [...b[0]] });
    const bonus = new Map([
      [first, a[1]],
      [second, b[1]],
    ]);
    const ctx = {
      used: new Set<string>(),
      counts: new Map([['水产', 2]]),
      bonusOf: (r: Recipe) => bonus.get(r) ?? 0,
      random: () => 0,
    };
    expect(weeklyPick([first, second], ctx)).toBe([first, second][winner]);
  });
});

describe('generating a week', () => {
  const soup = dish({ type: 'soup', tags: ['汤', '蔬果'] });
  const mains = [dish({ tags: ['水产'] }), dish({ tags: ['肉食'] }), dish({ tags: ['禽蛋'] })];
  const breakfasts = Array.from({ length: 20 }, (_, i) =>
    dish({ meal: 'breakfast', name: 'b' + i, tags: [i % 2 ? '谷物' : '禽蛋'] }),
  );
  const all = [soup, ...mains, ...breakfasts];
  const lookup = lookupIn(all);

  it('puts a soup first in every main meal and repeats dishes only after each was used', () => {
    const week = emptyWeek();
    generateWeek(week, { breakfast: breakfasts, dinner: [soup, ...mains] }, lookup, noBonus, seeded(7));
    for (let d = 0; d < 7; d++) {
      expect(week[d]!.dinner[0]).toBe(soup.id);
      expect(week[d]!.dinner).toHaveLength(3);
      expect(week[d]!.breakfast).toHaveLength(2);
    }
    // Main-meal dishes in pick order: every block of three holds all three before any repeats.
    const order = [0, 1, 2, 3, 4, 5, 6].flatMap((d) => week[d]!.dinner.slice(1));
    expect(new Set(order.slice(0, 3)).size).toBe(3);
    // Twenty breakfasts for fourteen places: no repeat at all.
    const b = [0, 1, 2, 3, 4, 5, 6].flatMap((d) => week[d]!.breakfast);
    expect(new Set(b).size).toBe(14);
  });

  it('replaces what the week held and avoids the dishes it replaces', () => {
    const week = emptyWeek();
    generateWeek(week, { breakfast: breakfasts, dinner: [] }, lookup, noBonus, seeded(3));
    const first = new Set(weekIds(week));
    generateWeek(week, { breakfast: breakfasts, dinner: [] }, lookup, noBonus, seeded(4));
    const second = weekIds(week);
    // Twenty dishes, fourteen used: the six unused ones fill Monday to Wednesday of the new week.
    const unused = breakfasts.map((r) => r.id).filter((id) => !first.has(id));
    expect(new Set(second.slice(0, 6))).toEqual(new Set(unused));
    expect(second).toHaveLength(14);
    expect(week[0]!.dinner).toEqual([]);
  });

  it('a one-dish pool fills each place with it, an empty pool leaves empty lists', () => {
    const week: WeekRecord = { 0: { breakfast: ['old'], dinner: ['old'] } } as unknown as WeekRecord;
    generateWeek(week, { breakfast: [breakfasts[0]!], dinner: [] }, lookup, noBonus, seeded(1));
    expect(week[0]).toEqual({ breakfast: [breakfasts[0]!.id, breakfasts[0]!.id], dinner: [] });
    expect(week[6]).toEqual({ breakfast: [breakfasts[0]!.id, breakfasts[0]!.id], dinner: [] });
  });
});

describe('swapping a dish', () => {
  const soups = [dish({ type: 'soup', tags: ['汤'] }), dish({ type: 'soup', tags: ['汤'] })];
  const mains = [dish({ tags: ['水产'] }), dish({ tags: ['肉食'] })];
  const pool = [...soups, ...mains];
  const lookup = lookupIn(pool);

  it('replaces a soup by a soup in its place and a dish by a dish', () => {
    for (let s = 1; s <= 10; s++) {
      const week = emptyWeek();
      week[2]!.dinner = [soups[0]!.id, mains[0]!.id];
      expect(swapDish(week, 2, 'dinner', soups[0]!.id, pool, lookup, noBonus, seeded(s))).not.toBeNull();
      expect(soups.map((r) => r.id)).toContain(week[2]!.dinner[0]);
      expect(week[2]!.dinner[1]).toBe(mains[0]!.id);
      swapDish(week, 2, 'dinner', mains[0]!.id, pool, lookup, noBonus, seeded(s));
      expect(mains.map((r) => r.id)).toContain(week[2]!.dinner[1]);
    }
  });

  it('never brings in a dish the week already holds while another is free; the swapped one may come back', () => {
    const m = [...mains, dish({ tags: ['蔬果'] })];
    const local = [...soups, ...m];
    const week = emptyWeek();
    week[0]!.dinner = [m[0]!.id];
    week[1]!.dinner = [m[1]!.id];
    const results = new Set<string>();
    for (let s = 1; s <= 30; s++) {
      const w = structuredClone(week);
      swapDish(w, 0, 'dinner', m[0]!.id, local, lookupIn(local), noBonus, seeded(s));
      results.add(w[0]!.dinner[0]!);
    }
    expect(results).toEqual(new Set([m[0]!.id, m[2]!.id]));
  });

  it('a dish the catalogue lacks is replaced by a non-soup; an empty pool changes nothing', () => {
    const week = emptyWeek();
    week[3]!.breakfast = ['gone'];
    swapDish(week, 3, 'breakfast', 'gone', pool, lookup, noBonus, seeded(2));
    expect(mains.map((r) => r.id)).toContain(week[3]!.breakfast[0]);
    const before = structuredClone(week);
    expect(swapDish(week, 3, 'breakfast', week[3]!.breakfast[0]!, [], lookup, noBonus, seeded(2))).toBeNull();
    expect(week).toEqual(before);
  });
});

describe('tag sets', () => {
  it('are built once per dish object', () => {
    const r = dish({ tags: ['水产', '水产', '蒸'] });
    expect(tagSet(r)).toBe(tagSet(r));
    expect([...tagSet(r)]).toEqual(['水产', '蒸']);
  });
});
