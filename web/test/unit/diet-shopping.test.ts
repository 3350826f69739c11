import { beforeEach, describe, expect, it } from 'vitest';
import { normaliseRecipe, type Recipe } from '../../src/diet/catalogue/catalogue';
import { buildLinkIndex } from '../../src/diet/catalogue/linkIndex';
import { AppState } from '../../src/core/state';
import { blankDietRecord } from '../../src/core/defaults';
import {
  buildShoppingList,
  setTick,
  shoppingText,
  sidesByPartner,
  ticksOf,
  type ShopSources,
} from '../../src/diet/menu/shopping';
import type { WeekRecord } from '../../src/diet/record';

const INGREDIENTS = [
  { id: 'g1', name: '番茄', alias: ['西红柿'] },
  { id: 'g2', name: '鸡蛋', alias: ['蛋'] },
  { id: 'g3', name: '葱' },
  { id: 'g4', name: '姜' },
];

const dish = (id: string, name: string, ingredients: string[], extra: Partial<Recipe> = {}): Recipe =>
  normaliseRecipe({ id, name, meal: 'dinner', stage: ['6-12'], ingredients, ...extra })!;

const DISHES = [
  dish('d1', '番茄炒蛋', ['西红柿2个', '鸡蛋3个', '盐少许']),
  dish('d2', '蒸蛋', ['蛋2个', '', '盐少许']),
  dish('d3', '番茄汤', ['番茄1个', '葱姜少许']),
  dish('s1', '拌黄瓜', ['黄瓜1根'], { isSide: true, partner: 'd3' }),
];

function sources(): ShopSources {
  const byId = new Map(DISHES.map((d) => [d.id, d]));
  const sides = sidesByPartner(DISHES, new Set(['d1', 'd2', 'd3']));
  return {
    recipeById: (id) => byId.get(id),
    sidesOf: (id) => sides.get(id) ?? [],
    index: buildLinkIndex(INGREDIENTS),
    ingredientName: (id) => INGREDIENTS.find((g) => g.id === id)?.name,
  };
}

function week(days: Record<number, string[]>): WeekRecord {
  const w: WeekRecord = {};
  for (let d = 0; d < 7; d++) w[d] = { breakfast: [], dinner: days[d] ?? [] };
  return w;
}

describe('shopping list of a week', () => {
  it('merges lines by ingredient (aliases included), counts a dish planned twice once, lists unlinked lines under 其他', () => {
    const list = buildShoppingList(week({ 0: ['d1', 'gone'], 1: ['d2', 'd3'], 3: ['d1'] }), sources());
    expect(list.items.map((i) => [i.key, i.name, i.uses.map((u) => [u.dish, u.line, u.times])])).toEqual([
      [
        'i:g1',
        '番茄',
        [
          ['番茄炒蛋', '西红柿2个', 2],
          ['番茄汤', '番茄1个', 1],
        ],
      ],
      [
        'i:g2',
        '鸡蛋',
        [
          ['番茄炒蛋', '鸡蛋3个', 2],
          ['蒸蛋', '蛋2个', 1],
        ],
      ],
      // One line naming two ingredients is listed under both.
      ['i:g3', '葱', [['番茄汤', '葱姜少许', 1]]],
      ['i:g4', '姜', [['番茄汤', '葱姜少许', 1]]],
    ]);
    expect(list.others.map((i) => [i.name, i.uses.map((u) => [u.dish, u.times])])).toEqual([
      [
        '盐少许',
        [
          ['番茄炒蛋', 2],
          ['蒸蛋', 1],
        ],
      ],
      ['黄瓜1根', [['拌黄瓜', 1]]], // the side dish cooked with 番茄汤
    ]);
    // The unknown id is skipped; the side dish is not counted as a planned dish.
    expect(list.dishCount).toBe(4);
  });

  it('without an ingredient index every line is listed as written', () => {
    const list = buildShoppingList(week({ 0: ['d2'] }), { ...sources(), index: null });
    expect(list.items).toEqual([]);
    expect(list.others.map((i) => i.name)).toEqual(['蛋2个', '盐少许']);
  });

  it('an empty or missing week gives an empty list', () => {
    expect(buildShoppingList(null, sources())).toEqual({ items: [], others: [], dishCount: 0 });
    expect(buildShoppingList(week({}), sources()).dishCount).toBe(0);
  });

  it('as plain text: ticks, dishes with their amounts, 其他 last', () => {
    const list = buildShoppingList(week({ 0: ['d1'], 1: ['d1'] }), sources());
    expect(shoppingText(list, '本周 12月14日 ~ 12月20日', new Set(['i:g2']))).toBe(
      [
        '🛒 采购清单 · 本周 12月14日 ~ 12月20日',
        '☐ 番茄：番茄炒蛋×2 西红柿2个',
        '☑ 鸡蛋：番茄炒蛋×2 鸡蛋3个',
        '',
        '其他',
        '☐ 盐少许（番茄炒蛋×2）',
      ].join('\n'),
    );
  });
});

describe('shopping ticks', () => {
  beforeEach(() => {
    localStorage.clear();
    AppState.recipe = blankDietRecord();
  });

  it('are kept per week with the diet record; a new menu keeps the ticks of ingredients still on it', () => {
    const first = buildShoppingList(week({ 0: ['d1'] }), sources());
    setTick(0, first, 'i:g1', true);
    setTick(0, first, 'i:g2', true);
    setTick(0, first, 'o:盐少许', true);
    setTick(0, first, 'i:nowhere', true); // not on the list: not stored
    setTick(2, first, 'i:g1', true);
    expect([...ticksOf(0)]).toEqual(['i:g1', 'i:g2', 'o:盐少许']);
    const saved = JSON.parse(localStorage.getItem('orlune_recipe_v1')!);
    expect(saved.shopTicks).toEqual({ 0: ['i:g1', 'i:g2', 'o:盐少许'], 2: ['i:g1'] });

    // The week is regenerated: 番茄汤 instead of 番茄炒蛋. Ticking again keeps 番茄, drops what left.
    const second = buildShoppingList(week({ 0: ['d3'] }), sources());
    setTick(0, second, 'i:g3', true);
    expect([...ticksOf(0)]).toEqual(['i:g1', 'i:g3']);
    setTick(0, second, 'i:g1', false);
    expect([...ticksOf(0)]).toEqual(['i:g3']);
    setTick(0, second, 'i:g3', false);
    expect(AppState.recipe.shopTicks).toEqual({ 2: ['i:g1'] });
  });

  it('unusable stored ticks read as none', () => {
    AppState.recipe.shopTicks = { 0: 'i:g1', 1: [3, 'i:g2'] };
    expect([...ticksOf(0)]).toEqual([]);
    expect([...ticksOf(1)]).toEqual(['i:g2']);
    (AppState.recipe as { shopTicks?: unknown }).shopTicks = 'broken';
    expect([...ticksOf(0)]).toEqual([]);
  });
});
