import { describe, expect, it } from 'vitest';
import type { Recipe } from '../../src/diet/catalogue/catalogue';
import { bodyTypeBonus, tagSet } from '../../src/diet/engine/engine';
import type { BodyType } from '../../src/diet/growth/growth';
import {
  applyExclusions,
  batchOf,
  rankOnDemand,
  scoreDish,
  splitAvoidWords,
  type DishFacts,
  type OnDemandChoice,
  type WantGroup,
} from '../../src/diet/engine/onDemandScore';

/** A dish with the list members the catalogue always fills. */
const dish = (id: string, name: string, tags: string[], more: Partial<Recipe> = {}): Recipe => ({
  id,
  name,
  meal: 'dinner',
  stage: ['6-12'],
  tags,
  allergy: [],
  ingredients: [],
  steps: [],
  ...more,
});

const noWish: Record<WantGroup, string[]> = { 功效: [], 主材: [], 形式: [] };
const choice = (over: Partial<OnDemandChoice> = {}): OnDemandChoice => ({
  wanted: noWish,
  excluded: [],
  avoidText: '',
  ...over,
});

/** The engine's body-type bonus for a body type, and a fixed table of average ratings. */
function facts(bodyType: BodyType | null, ratings: Record<string, number> = {}): DishFacts {
  return { bonus: (d) => bodyTypeBonus(tagSet(d), bodyType), average: (d) => ratings[d.id] ?? 0, bodyType };
}

describe('avoid words', () => {
  it.each([
    ['虾、芒果、花生', ['虾', '芒果', '花生']],
    ['虾 芒果　花生', ['虾', '芒果', '花生']],
    ['虾,芒果，花生', ['虾', '芒果', '花生']],
    [' ，虾、、 ,芒果 ', ['虾', '芒果']],
    ['Shrimp', ['shrimp']],
    ['   ', []],
  ])('%j splits into %j', (text, words) => {
    expect(splitAvoidWords(text)).toEqual(words);
  });

  it('drops dishes naming a word in allergy words, ingredient lines or name, ignoring Latin case', () => {
    const pool: Recipe[] = [
      dish('a', '清蒸鱼', [], { allergy: ['虾'] }),
      dish('b', '芒果布丁', []),
      dish('c', '拌菠菜', [], { ingredients: ['花生碎 10g'] }),
      dish('d', '蒸蛋', [], { ingredients: ['Egg 1'] }),
      dish('e', '白粥', []),
    ];
    for (const text of ['虾、芒果、花生', '虾 芒果 花生', '虾,芒果，花生']) {
      expect(applyExclusions(pool, choice({ avoidText: text })).map((d) => d.id)).toEqual(['d', 'e']);
    }
    expect(applyExclusions(pool, choice({ avoidText: 'EGG' })).map((d) => d.id)).toEqual(['a', 'b', 'c', 'e']);
  });

  it('drops dishes tagged with an excluded class', () => {
    const pool: Recipe[] = [dish('a', 'x', ['禽蛋', '蒸']), dish('b', 'y', ['水产']), dish('c', 'z', ['肉食'])];
    expect(applyExclusions(pool, choice({ excluded: ['禽蛋', '肉食'] })).map((d) => d.id)).toEqual(['b']);
  });
});

describe('on-demand scoring and percentages', () => {
  it.each([
    {
      what: 'both wishes matched: 5 points, 99% not 100',
      wanted: { 功效: ['补脑益智'], 主材: ['水产'], 形式: [] },
      tags: ['水产', '补脑益智'],
      body: null,
      want: { total: 5, percent: 99, reason: '匹配「补脑益智·水产」' },
    },
    {
      what: 'one of two wishes: 2 points, 50%',
      wanted: { 功效: ['补脑益智'], 主材: ['水产'], 形式: [] },
      tags: ['水产'],
      body: null,
      want: { total: 2, percent: 50, reason: '匹配「水产」' },
    },
    {
      what: 'one of three wishes in three groups: 33%',
      wanted: { 功效: ['健脾开胃'], 主材: ['谷物'], 形式: ['粥'] },
      tags: ['粥'],
      body: null,
      want: { total: 1.5, percent: 33, reason: '匹配「粥」' },
    },
    {
      what: 'two of three: 66.7 rounds to 67',
      wanted: { 功效: ['健脾开胃'], 主材: ['谷物'], 形式: ['粥'] },
      tags: ['粥', '谷物'],
      body: null,
      want: { total: 3.5, percent: 67, reason: '匹配「谷物·粥」' },
    },
    {
      what: 'one of eight: 12.5 rounds half up to 13',
      wanted: {
        功效: ['补脑益智', '骨骼发育', '健脾开胃', '清肝明目', '安神助眠', '增强免疫', '清热解暑', '滋补养身'],
        主材: [],
        形式: [],
      },
      tags: ['安神助眠'],
      body: null,
      want: { total: 3, percent: 13, reason: '匹配「安神助眠」' },
    },
    {
      what: 'wishes given, none matched',
      wanted: { 功效: ['补脑益智'], 主材: [], 形式: [] },
      tags: ['水产'],
      body: '偏瘦',
      want: { total: 0, percent: 0, reason: '未命中所选需求，按体质/评分推荐' },
    },
    {
      what: 'matched wish and a fitting body type',
      wanted: { 功效: ['骨骼发育'], 主材: [], 形式: [] },
      tags: ['骨骼发育'],
      body: '偏瘦',
      want: { total: 6, percent: 99, reason: '匹配「骨骼发育」 · 适合偏瘦体质' },
    },
    {
      what: 'no wish, thin child, bone dish: 80%',
      wanted: noWish,
      tags: ['骨骼发育'],
      body: '偏瘦',
      want: { total: 3, percent: 80, reason: '适合偏瘦体质' },
    },
    {
      what: 'no wish, overweight child, immunity plus tonic: 75%',
      wanted: noWish,
      tags: ['增强免疫', '滋补养身'],
      body: '超重',
      want: { total: 1.5, percent: 75, reason: '适合超重体质' },
    },
    {
      what: 'no wish, overweight child, tonic only: bonus -1, 60%',
      wanted: noWish,
      tags: ['滋补养身'],
      body: '超重',
      want: { total: -1.5, percent: 60, reason: '综合体质与评分推荐' },
    },
    {
      what: 'no wish, no body type: 60%',
      wanted: noWish,
      tags: ['骨骼发育'],
      body: null,
      want: { total: 0, percent: 60, reason: '综合体质与评分推荐' },
    },
  ])('$what', ({ wanted, tags, body, want }) => {
    const scored = scoreDish(dish('x', '菜', tags), choice({ wanted }), facts(body as BodyType | null));
    expect({ total: scored.total, percent: scored.percent, reason: scored.reason }).toEqual(want);
  });

  it('lists matched values group by group, and within a group in selection order', () => {
    const wanted = { 功效: ['增强免疫', '补脑益智'], 主材: ['水产'], 形式: ['汤'] };
    const scored = scoreDish(dish('x', '菜', ['汤', '水产', '补脑益智', '增强免疫']), choice({ wanted }), facts(null));
    expect(scored.matched).toEqual(['增强免疫', '补脑益智', '水产', '汤']);
    expect(scored.total).toBe(3 + 3 + 2 + 1.5);
  });

  it('orders by total with the rating weighing 0.2, equal totals keeping catalogue order', () => {
    const pool: Recipe[] = [
      dish('plain1', 'a', []),
      dish('rated', 'b', []),
      dish('bone', 'c', ['骨骼发育']),
      dish('plain2', 'd', []),
      dish('fish', 'e', ['水产']),
    ];
    const wanted = { 功效: [], 主材: ['水产'], 形式: [] };
    const f = facts('偏瘦', { rated: 4 });
    const ranked = rankOnDemand(pool, choice({ wanted }), f);
    expect(ranked.map((d) => [d.id, scoreDish(d, choice({ wanted }), f).total])).toEqual([
      ['bone', 3],
      ['fish', 2],
      ['rated', 0.8],
      ['plain1', 0],
      ['plain2', 0],
    ]);
  });
});

describe('batches of twelve', () => {
  const items = Array.from({ length: 25 }, (_, i) => i);
  it.each([
    [0, 1, [0, 11]],
    [1, 2, [12, 23]],
    [2, 3, [24, 24]],
    [3, 1, [0, 11]],
    [-1, 3, [24, 24]],
  ])('batch index %i shows batch %i', (index, number, [first, last]) => {
    const b = batchOf(items, index);
    expect([b.number, b.count, b.items[0], b.items.at(-1)]).toEqual([number, 3, first, last]);
  });

  it('keeps showing the one batch of twelve or fewer, and one empty batch of nothing', () => {
    expect(batchOf(items.slice(0, 12), 5)).toEqual({ items: items.slice(0, 12), number: 1, count: 1 });
    expect(batchOf([], 2)).toEqual({ items: [], number: 1, count: 1 });
  });
});
