import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { parseFoods, renderTable, SOURCES } from '../../../service/catalogue/tools/nutrients/build.mjs';

// The food nutrient table the service publishes, and the list it is built from.
const catalogue = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'service', 'catalogue');
const tablePath = join(catalogue, 'nutrients.json');
const foodsPath = join(catalogue, 'tools', 'nutrients', 'foods.csv');
const tableText = readFileSync(tablePath, 'utf8');
const table = JSON.parse(tableText) as Record<string, unknown>;
const rows = parseFoods(readFileSync(foodsPath, 'utf8'));

const FIGURES = ['kcal', 'p', 'f', 'c'] as const;
const MEMBERS = [...FIGURES, 'src'];
const REFERENCES = new Set(Object.values(SOURCES));

// The Chinese tables count dietary fibre in the carbohydrate figure but at about 2 kcal/g
// instead of 4. Where much of the carbohydrate is fibre (edible fungi, leafy and other
// watery vegetables) the energy therefore sits well below 4·p + 9·f + 4·c. For these foods
// the energy must lie between the two readings (all carbohydrate at 2 or at 4 kcal/g),
// with the same 15 % margin. Every food listed here must need it (checked below).
const FIBRE_RICH = new Set([
  '香菇（鲜）',
  '香菇（干）',
  '平菇',
  '木耳（干）',
  '木耳（水发）',
  '银耳（干）',
  '小白菜',
  '油菜',
  '生菜',
  '油麦菜',
  '紫甘蓝',
  '西兰花（绿菜花）',
  '菜花（花椰菜）',
  '韭菜',
  '空心菜（蕹菜）',
  '芥蓝',
  '西红柿（番茄）',
  '青尖椒（辣椒）',
  '白萝卜',
  '冬瓜',
  '酸菜（腌白菜）',
]);

// Spot values: the reference's own figures for some foods of each source (per 100 g:
// kcal, protein, fat, carbohydrate), with the row or record they come from. The table
// holds them as given (the Chinese tables print 0.1 g) or rounded to 0.1 g (USDA prints
// 0.01 g), so an edit that drifts from the source fails here.
type Spot = readonly [name: string, row: string, kcal: number, p: number, f: number, c: number];
const CN6_SPOTS: readonly Spot[] = [
  ['玉米面（黄）', '玉米面（黄）', 350, 8.5, 1.5, 78.4],
  ['面粉（标准粉）', '小麦粉（标准粉）', 362, 15.7, 2.5, 70.9],
  ['面条（富强粉，煮）', '面条（富强粉，煮）', 107, 3.9, 0.4, 22.8],
  ['红薯（红心甘薯）', '甘薯（红心）', 61, 0.7, 0.2, 15.3],
  ['芋头', '芋头', 56, 1.3, 0.2, 12.7],
  ['豆腐（北豆腐）', '豆腐（北豆腐）', 116, 9.2, 8.1, 3.0],
  ['豆腐（南豆腐）', '豆腐（南豆腐）', 87, 5.7, 5.8, 3.9],
  ['豆腐皮', '豆腐皮', 447, 51.6, 23.0, 12.5],
  ['西红柿（番茄）', '番茄', 15, 0.9, 0.2, 3.3],
  ['西兰花（绿菜花）', '西兰花', 27, 3.5, 0.6, 3.7],
  ['莲藕', '藕', 47, 1.2, 0.2, 11.5],
  ['牛肉（肥瘦）', '牛肉（代表值）', 160, 20.0, 8.7, 0.5],
  ['羊肉（肥瘦）', '羊肉（代表值）', 139, 18.5, 6.5, 1.6],
  ['鸡腿', '鸡腿', 146, 20.2, 7.2, 0.0],
  ['酸奶（全脂）', '酸奶（代表值，全脂）', 86, 2.8, 2.6, 12.9],
  ['小黄鱼', '黄鱼（小黄花鱼）', 114, 17.0, 5.1, 0.0],
  ['鱿鱼（鲜）', '鱿鱼（鲜，中国枪乌贼）', 84, 17.4, 1.6, 0.0],
];
const USDA_SPOTS: readonly Spot[] = [
  ['糙米（生）', 'Rice, brown, long-grain, raw', 370, 7.94, 2.92, 77.24],
  ['藜麦（生）', 'Quinoa, uncooked', 368, 14.12, 6.07, 64.16],
  ['全麦粉', 'Wheat flour, whole-grain', 340, 13.21, 2.5, 71.97],
  ['意大利面（干）', 'Pasta, dry, unenriched', 371, 13.04, 1.51, 74.67],
  ['蓝莓', 'Blueberries, raw', 57, 0.74, 0.33, 14.49],
  ['树莓（覆盆子）', 'Raspberries, raw', 52, 1.2, 0.65, 11.94],
  ['牛油果（鳄梨）', 'Avocados, raw, all commercial varieties', 160, 2.0, 14.66, 8.53],
  ['扁桃仁（巴旦木、大杏仁）', 'Nuts, almonds', 579, 21.15, 49.93, 21.55],
  ['腰果（生）', 'Nuts, cashew nuts, raw', 553, 18.22, 43.85, 30.19],
  ['夏威夷果（澳洲坚果）', 'Nuts, macadamia nuts, raw', 718, 7.91, 75.77, 13.82],
  ['碧根果（美国山核桃）', 'Nuts, pecans', 691, 9.17, 71.97, 13.86],
  ['奇亚籽', 'Seeds, chia seeds, dried', 486, 16.54, 30.74, 42.12],
  ['亚麻籽', 'Seeds, flaxseed', 534, 18.29, 42.16, 28.88],
  ['鸡蛋（水煮）', 'Egg, whole, cooked, hard-boiled', 155, 12.58, 10.61, 1.12],
  ['煎鸡蛋', 'Egg, whole, cooked, fried', 196, 13.61, 14.84, 0.83],
  ['牛奶（脱脂）', 'Milk, nonfat, fluid, with added vitamin A and vitamin D', 34, 3.37, 0.08, 4.96],
  ['牛奶（低脂）', 'Milk, lowfat, fluid, 1% milkfat, with added vitamin A and vitamin D', 42, 3.37, 0.97, 4.99],
  ['切达奶酪', 'Cheese, cheddar', 404, 22.87, 33.31, 3.09],
  ['马苏里拉奶酪', 'Cheese, mozzarella, whole milk', 300, 22.17, 22.35, 2.19],
  ['三文鱼（大西洋鲑）', 'Fish, salmon, Atlantic, farmed, raw', 208, 20.42, 13.42, 0],
];

/** How an entry differs from a spot value; empty when it holds the reference's figures. */
function driftOf(record: unknown, src: string, [, , kcal, ...grams]: Spot): string[] {
  if (typeof record !== 'object' || record === null) return ['not in the table'];
  const r = record as Record<string, unknown>;
  const drift: string[] = [];
  if (r.src !== src) drift.push(`src is ${JSON.stringify(r.src)}`);
  if (r.kcal !== kcal) drift.push(`kcal ${String(r.kcal)}, reference ${kcal}`);
  (['p', 'f', 'c'] as const).forEach((key, i) => {
    const v = r[key];
    // within half a printed digit: the reference's figure rounded to 0.1 g
    if (typeof v !== 'number' || Math.abs(v - grams[i]!) > 0.05 + 1e-9) {
      drift.push(`${key} ${String(v)}, reference ${grams[i]}`);
    }
  });
  return drift;
}

/** Energy from the general factors: 4 kcal/g protein and carbohydrate, 9 kcal/g fat. */
function atwater(p: number, f: number, c: number, carbFactor = 4): number {
  return 4 * p + 9 * f + carbFactor * c;
}

/** Whether the stated energy agrees with the strict 4/9/4 reading within 15 %. */
function strictEnergyFits(kcal: number, p: number, f: number, c: number): boolean {
  return Math.abs(kcal - atwater(p, f, c)) <= 0.15 * atwater(p, f, c);
}

/** Every fault of one table entry, as readable texts; empty when the entry is sound. */
function problemsOf(name: string, record: unknown): string[] {
  const problems: string[] = [];
  if (name.trim() === '' || name !== name.trim()) problems.push('name is empty or padded');
  if (typeof record !== 'object' || record === null || Array.isArray(record)) {
    return [...problems, 'record is not an object'];
  }
  const r = record as Record<string, unknown>;
  const members = Object.keys(r).sort();
  if (members.join() !== [...MEMBERS].sort().join()) {
    problems.push(`members are ${members.join()}, expected ${MEMBERS.join()}`);
  }
  if (typeof r.src !== 'string' || !REFERENCES.has(r.src)) {
    problems.push(`src ${JSON.stringify(r.src)} names no known reference`);
  }
  const figures: number[] = [];
  for (const key of FIGURES) {
    const v = r[key];
    if (v === null) continue;
    if (typeof v !== 'number' || !Number.isFinite(v)) problems.push(`${key} is not a number`);
    else if (v < 0) problems.push(`${key} is negative`);
    else figures.push(v);
  }
  if (FIGURES.every((key) => r[key] === null)) problems.push('no figures at all');
  const [p, f, c] = [r.p, r.f, r.c].map((v) => (typeof v === 'number' ? Math.max(v, 0) : 0));
  if (p + f + c > 100) problems.push(`protein + fat + carbohydrate = ${p + f + c} g, over 100 g`);
  if (figures.length === 4 && problems.length === 0) {
    const kcal = r.kcal as number;
    const fits = FIBRE_RICH.has(name)
      ? kcal >= 0.85 * atwater(p, f, c, 2) && kcal <= 1.15 * atwater(p, f, c)
      : strictEnergyFits(kcal, p, f, c);
    if (!fits) problems.push(`energy ${kcal} kcal is off 4·p + 9·f + 4·c = ${atwater(p, f, c)} by over 15 %`);
  }
  return problems;
}

/** Top-level names that occur more than once in the JSON text (JSON.parse keeps only the last). */
function repeatedNames(text: string): string[] {
  const names = [...text.matchAll(/^\s*("(?:[^"\\]|\\.)*")\s*:\s*\{/gm)].map((m) => JSON.parse(m[1]!) as string);
  return names.filter((n, i) => names.indexOf(n) !== i);
}

const CN = SOURCES.CN6!;

describe('food nutrient table', () => {
  it('lists at least 300 foods under unique, non-empty names', () => {
    expect(Array.isArray(table)).toBe(false);
    expect(Object.keys(table).length).toBeGreaterThanOrEqual(300);
    expect(repeatedNames(tableText)).toEqual([]);
    expect(Object.keys(table).filter((n) => n.trim() === '' || n !== n.trim())).toEqual([]);
  });

  it('gives every food sound, plausible figures per 100 g and the reference they follow', () => {
    const faults = Object.entries(table)
      .map(([name, record]) => ({ name, problems: problemsOf(name, record) }))
      .filter((x) => x.problems.length > 0);
    expect(faults).toEqual([]);
  });

  it.each([
    ['sound entry', '鸡蛋', { kcal: 139, p: 13.1, f: 8.6, c: 2.4, src: CN }, []],
    ['figure not given', '鸡蛋', { kcal: 139, p: null, f: 8.6, c: 2.4, src: CN }, []],
    ['energy far above the macros', '鸡蛋', { kcal: 300, p: 13.1, f: 8.6, c: 2.4, src: CN }, ['energy']],
    ['energy far below the macros', '鸡蛋', { kcal: 100, p: 13.1, f: 8.6, c: 2.4, src: CN }, ['energy']],
    ['macros over 100 g', '豆', { kcal: 540, p: 40, f: 20, c: 50, src: CN }, ['over 100 g']],
    ['negative figure', '梨', { kcal: 51, p: -0.3, f: 0.1, c: 13.3, src: CN }, ['p is negative']],
    ['figure as text', '梨', { kcal: '51', p: 0.3, f: 0.1, c: 13.3, src: CN }, ['kcal is not a number']],
    ['no figures at all', '梨', { kcal: null, p: null, f: null, c: null, src: CN }, ['no figures']],
    ['missing source', '梨', { kcal: 51, p: 0.3, f: 0.1, c: 13.3 }, ['members', 'src']],
    ['made-up source', '梨', { kcal: 51, p: 0.3, f: 0.1, c: 13.3, src: '网上' }, ['src']],
    ['stray member', '梨', { kcal: 51, p: 0.3, f: 0.1, c: 13.3, src: CN, fibre: 3 }, ['members']],
    ['padded name', ' 梨', { kcal: 51, p: 0.3, f: 0.1, c: 13.3, src: CN }, ['name']],
    ['record not an object', '梨', [51, 0.3, 0.1, 13.3], ['not an object']],
    ['fibre-rich fungus within its allowance', '香菇（干）', { kcal: 274, p: 20, f: 1.2, c: 61.7, src: CN }, []],
    ['same figures for an ordinary food', '香菇酱', { kcal: 274, p: 20, f: 1.2, c: 61.7, src: CN }, ['energy']],
    [
      'fibre-rich fungus below even the 2 kcal/g reading',
      '香菇（干）',
      { kcal: 150, p: 20, f: 1.2, c: 61.7, src: CN },
      ['energy'],
    ],
  ] as const)('checker: %s', (_label, name, record, expected) => {
    const problems = problemsOf(name, record);
    expect(problems.length).toBe(expected.length);
    expected.forEach((word, i) => expect(problems[i]).toContain(word));
  });

  it('notices a name written twice in the JSON text', () => {
    const text = '{\n  "梨": {"kcal":51},\n  "苹果": {"kcal":53},\n  "梨": {"kcal":50}\n}';
    expect(repeatedNames(text)).toEqual(['梨']);
    expect(repeatedNames('{\n  "梨": {"kcal":51},\n  "苹果": {"kcal":53}\n}')).toEqual([]);
  });

  it('grants the fibre allowance only to foods that need it', () => {
    for (const name of FIBRE_RICH) {
      const r = table[name] as { kcal: number; p: number; f: number; c: number } | undefined;
      expect(r, name).toBeDefined();
      expect(strictEnergyFits(r!.kcal, r!.p, r!.f, r!.c), `${name} fits without the allowance`).toBe(false);
    }
  });

  it.each([
    ['Chinese tables', CN, CN6_SPOTS],
    ['USDA', SOURCES.USDA!, USDA_SPOTS],
  ] as const)('holds the figures of the %s for its spot foods', (_label, src, spots) => {
    expect(spots.length).toBeGreaterThanOrEqual(10);
    const drifted = spots
      .map((spot) => ({ name: spot[0], row: spot[1], drift: driftOf(table[spot[0]], src, spot) }))
      .filter((x) => x.drift.length > 0);
    expect(drifted).toEqual([]);
  });

  it('notices a spot food that drifts from its reference', () => {
    const spot: Spot = ['牛奶（低脂）', 'Milk, lowfat', 42, 3.37, 0.97, 4.99];
    const usda = SOURCES.USDA!;
    expect(driftOf({ kcal: 42, p: 3.4, f: 1, c: 5, src: usda }, usda, spot)).toEqual([]);
    // the 2 % milk the entry once carried
    expect(driftOf({ kcal: 50, p: 3.3, f: 2, c: 4.8, src: usda }, usda, spot)).toEqual([
      'kcal 50, reference 42',
      'p 3.3, reference 3.37',
      'f 2, reference 0.97',
      'c 4.8, reference 4.99',
    ]);
    expect(driftOf({ kcal: 42, p: 3.4, f: 1, c: 5, src: 'USDA FoodData Central' }, usda, spot)).toHaveLength(1);
    expect(driftOf(undefined, usda, spot)).toEqual(['not in the table']);
  });

  it('names every source in Chinese, as the rest of the card is', () => {
    for (const text of Object.values(SOURCES)) expect(text).toMatch(/^[\u4e00-\u9fff]/);
  });

  it('is exactly what foods.csv builds', () => {
    expect(tableText).toBe(renderTable(rows));
  });

  it('covers every food group a family cooks with', () => {
    const perGroup = new Map<string, number>();
    for (const { category } of rows) perGroup.set(category, (perGroup.get(category) ?? 0) + 1);
    const groups = [
      '谷类及制品',
      '薯类淀粉',
      '干豆类',
      '大豆制品',
      '蔬菜',
      '菌藻',
      '水果',
      '坚果种子',
      '畜肉',
      '禽肉',
      '蛋类',
      '乳类',
      '鱼虾蟹贝',
      '零食甜点',
      '调味品油脂',
    ];
    expect([...perGroup.keys()].sort()).toEqual([...groups].sort());
    for (const group of groups) expect(perGroup.get(group), group).toBeGreaterThanOrEqual(5);
  });

  it('answers the lookup examples and tells raw from cooked', () => {
    const names = Object.keys(table);
    // the search box suggests these two; the lookup matches by substring
    expect(names.filter((n) => n.includes('鸡蛋')).length).toBeGreaterThan(0);
    expect(names.filter((n) => n.includes('大米')).length).toBeGreaterThan(0);
    const raw = table['大米（生）'] as { kcal: number };
    const cooked = table['米饭（蒸）'] as { kcal: number };
    expect(raw.kcal).toBeGreaterThan(2.5 * cooked.kcal);
  });
});
