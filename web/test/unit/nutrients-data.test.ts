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

// Edible fungi are mostly dietary fibre, which the composition tables count at about
// 2 kcal/g instead of 4, so their energy sits well below 4·p + 9·f + 4·c. For these foods
// the energy must lie between the two readings (all carbohydrate at 2 or at 4 kcal/g),
// with the same 15 % margin.
const FIBRE_RICH = new Set(['香菇（鲜）', '香菇（干）', '平菇', '木耳（干）', '木耳（水发）', '银耳（干）']);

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

  it('grants the fibre allowance only to fungi that need it', () => {
    for (const name of FIBRE_RICH) {
      const r = table[name] as { kcal: number; p: number; f: number; c: number } | undefined;
      expect(r, name).toBeDefined();
      expect(strictEnergyFits(r!.kcal, r!.p, r!.f, r!.c), `${name} fits without the allowance`).toBe(false);
    }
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
