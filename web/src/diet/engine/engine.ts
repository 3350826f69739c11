/**
 * The recipe engine: which dishes are offered to a stage, the manual filter (search and facet
 * chips), the manual list order, and the weekly pick behind whole-week generation and swap.
 *
 * Everything here works on the values it is given (recipes, stage, body type, ratings), so
 * it can be checked without a page. Facts derived from a dish — its tag set, its search text
 * with the names of related ingredients — are computed once per catalogue and kept with the
 * dish object; a new catalogue brings new objects and thus fresh facts.
 */
import { oneOf } from '../../core/guards';
import type { Ingredient, Recipe } from '../catalogue/catalogue';
import type { BodyType } from '../growth/growth';
import { MEALS, slotList, weekIds, type MealKey, type WeekRecord } from '../record';

// ---- vocabulary ----------------------------------------------------------------------------

export const FACET_GROUPS = [
  { name: '主材', values: ['水产', '肉食', '禽蛋', '菌豆', '蔬果', '谷物'] },
  {
    name: '功效',
    values: ['补脑益智', '骨骼发育', '健脾开胃', '清肝明目', '安神助眠', '增强免疫', '清热解暑', '滋补养身'],
  },
  { name: '形式', values: ['汤', '羹', '粥', '主食面点', '点心小吃', '药膳', '饮品'] },
  { name: '烹饪方式', values: ['炒', '拌', '烧', '蒸', '煮', '酱', '卤', '炸', '烤', '干锅', '火锅'] },
] as const;

export type FacetGroup = (typeof FACET_GROUPS)[number]['name'];
export const FACET_GROUP_NAMES: readonly FacetGroup[] = FACET_GROUPS.map((g) => g.name);
export const isFacetGroup = oneOf(FACET_GROUP_NAMES);

/** Main ingredient classes and efficacies: the only tags that take part in variety scoring. */
export const MAIN_CLASSES: readonly string[] = FACET_GROUPS[0].values;
export const EFFICACIES: readonly string[] = FACET_GROUPS[1].values;
const VARIETY_TAGS = new Set<string>([...MAIN_CLASSES, ...EFFICACIES]);

/** Chosen facet values per group; values within a group are alternatives, groups combine. */
export type FacetSelection = Record<FacetGroup, Set<string>>;

export function emptyFacets(): FacetSelection {
  return { 主材: new Set(), 功效: new Set(), 形式: new Set(), 烹饪方式: new Set() };
}

/** The manual filter: the search box's text and the chosen facet chips. */
export interface ManualFilter {
  search: string;
  facets: FacetSelection;
}

// ---- facts of a dish -----------------------------------------------------------------------

export const isSoup = (r: Recipe): boolean => r.type === 'soup';

const tagSets = new WeakMap<Recipe, ReadonlySet<string>>();

export function tagSet(r: Recipe): ReadonlySet<string> {
  let set = tagSets.get(r);
  if (!set) tagSets.set(r, (set = new Set(r.tags)));
  return set;
}

const varietyTagLists = new WeakMap<Recipe, readonly string[]>();

/** The dish's 主材 and 功效 tag entries, repeats kept (each counts in variety scoring). */
function varietyTags(r: Recipe): readonly string[] {
  let list = varietyTagLists.get(r);
  if (!list) varietyTagLists.set(r, (list = r.tags.filter((t) => VARIETY_TAGS.has(t))));
  return list;
}

/** Index of each 主材 and 功效 value in the counting arrays of a pick. */
const VARIETY_INDEX = new Map<string, number>([...VARIETY_TAGS].map((t, i) => [t, i]));

const varietyIndexLists = new WeakMap<Recipe, readonly number[]>();

/** `varietyTags` as indices into the counting arrays. */
function varietyIndices(r: Recipe): readonly number[] {
  let list = varietyIndexLists.get(r);
  if (!list) varietyIndexLists.set(r, (list = varietyTags(r).map((t) => VARIETY_INDEX.get(t)!)));
  return list;
}

/**
 * Every ingredient name and alias in a trie over UTF-16 units, so that the names a text
 * mentions are found in one walk over the text instead of one substring search per name.
 */
interface TrieNode {
  next: Map<number, TrieNode>;
  /** Ingredients (by list position) one of whose names ends here. */
  ends: number[];
}

interface NameIndex {
  root: TrieNode;
  /** Per ingredient: its name followed by its aliases, separated by single spaces. */
  written: string[];
  /** Per ingredient: the number of the last text it was found in (see `relatedNames`). */
  seenIn: Int32Array;
  texts: number;
}

function buildNameIndex(ingredients: readonly Ingredient[]): NameIndex {
  const root: TrieNode = { next: new Map(), ends: [] };
  const written: string[] = [];
  ingredients.forEach((ing, i) => {
    const names = [ing.name, ...(ing.alias ?? [])].filter((t) => t !== '');
    written.push(names.join(' '));
    for (const text of names) {
      let node = root;
      for (let k = 0; k < text.length; k++) {
        const unit = text.charCodeAt(k);
        let child = node.next.get(unit);
        if (!child) node.next.set(unit, (child = { next: new Map(), ends: [] }));
        node = child;
      }
      if (!node.ends.includes(i)) node.ends.push(i);
    }
  });
  return { root, written, seenIn: new Int32Array(ingredients.length), texts: 0 };
}

/**
 * The related ingredient names of an ingredient text: every ingredient whose name or an alias
 * occurs in the text, in ingredient-list order, each written as its name and aliases.
 * With 鸡蛋 (alias 鸡子) and 番茄 (alias 西红柿): "西红柿2个 鸡蛋1个" → "鸡蛋 鸡子 番茄 西红柿".
 */
function relatedNames(text: string, index: NameIndex): string {
  const stamp = ++index.texts;
  const found: number[] = [];
  for (let start = 0; start < text.length; start++) {
    let node: TrieNode | undefined = index.root;
    for (let j = start; j < text.length; j++) {
      node = node.next.get(text.charCodeAt(j));
      if (!node) break;
      for (const i of node.ends) {
        if (index.seenIn[i] === stamp) continue;
        index.seenIn[i] = stamp;
        found.push(i);
      }
    }
  }
  if (found.length === 0) return '';
  return found
    .sort((a, b) => a - b)
    .map((i) => index.written[i])
    .join(' ');
}

let searchMemo: { ingredients: readonly Ingredient[]; index: NameIndex; texts: WeakMap<Recipe, string> } | null = null;

/**
 * The lower-cased text the search box is matched against: name | ingredient lines | tags |
 * type | related ingredient names. Kept per dish until the ingredient list changes.
 */
export function searchTextOf(r: Recipe, ingredients: readonly Ingredient[]): string {
  if (!searchMemo || searchMemo.ingredients !== ingredients) {
    searchMemo = { ingredients, index: buildNameIndex(ingredients), texts: new WeakMap() };
  }
  let text = searchMemo.texts.get(r);
  if (text === undefined) {
    const lines = r.ingredients.join(' ');
    text = [r.name, lines, r.tags.join(' '), r.type ?? '', relatedNames(lines, searchMemo.index)]
      .join('|')
      .toLowerCase();
    searchMemo.texts.set(r, text);
  }
  return text;
}

// ---- pools and the manual filter -------------------------------------------------------------

/**
 * The dishes offered for a meal at a stage, in catalogue order: not side dishes, of that meal,
 * and — for main meals only — listing the stage. Breakfast dishes suit every stage.
 */
export function dishPool(recipes: readonly Recipe[], meal: MealKey, stage: string): Recipe[] {
  return recipes.filter(
    (r) => r.isSide !== true && r.meal === meal && (meal === 'breakfast' || r.stage.includes(stage)),
  );
}

/** The search box's text as it is matched: trimmed and lower-cased. */
export const searchKey = (text: string): string => text.trim().toLowerCase();

/** Whether a dish's tags satisfy every non-empty facet group except `ignore`. */
export function passesFacets(r: Recipe, facets: FacetSelection, ignore?: FacetGroup): boolean {
  const tags = tagSet(r);
  for (const group of FACET_GROUP_NAMES) {
    if (group === ignore) continue;
    const chosen = facets[group];
    if (chosen.size === 0) continue;
    let any = false;
    for (const v of chosen) {
      if (tags.has(v)) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  }
  return true;
}

/** A pool narrowed by the manual filter: the search match, then the facet filter. */
export function applyManualFilter(
  pool: readonly Recipe[],
  filter: ManualFilter,
  ingredients: readonly Ingredient[],
): Recipe[] {
  const key = searchKey(filter.search);
  return pool.filter(
    (r) => (key === '' || searchTextOf(r, ingredients).includes(key)) && passesFacets(r, filter.facets),
  );
}

/**
 * How many dishes each facet chip stands for: for value v of group g, summed over the given
 * pools, the dishes that pass the search and every facet group except g and whose tags hold v.
 */
export function chipCounts(
  pools: ReadonlyArray<readonly Recipe[]>,
  filter: ManualFilter,
  ingredients: readonly Ingredient[],
): Map<FacetGroup, Map<string, number>> {
  const counts = new Map<FacetGroup, Map<string, number>>();
  for (const g of FACET_GROUPS) counts.set(g.name, new Map(g.values.map((v) => [v, 0])));
  const key = searchKey(filter.search);
  for (const pool of pools) {
    for (const r of pool) {
      if (key !== '' && !searchTextOf(r, ingredients).includes(key)) continue;
      // A dish counts for group g when it fails no group other than g.
      let failing: FacetGroup | null = null;
      let failures = 0;
      for (const group of FACET_GROUP_NAMES) {
        if (!passesOneGroup(r, filter.facets[group])) {
          failures += 1;
          failing = group;
        }
      }
      if (failures > 1) continue;
      const tags = tagSet(r);
      for (const group of FACET_GROUP_NAMES) {
        if (failures === 1 && failing !== group) continue;
        const values = counts.get(group)!;
        for (const v of values.keys()) if (tags.has(v)) values.set(v, values.get(v)! + 1);
      }
    }
  }
  return counts;
}

function passesOneGroup(r: Recipe, chosen: ReadonlySet<string>): boolean {
  if (chosen.size === 0) return true;
  const tags = tagSet(r);
  for (const v of chosen) if (tags.has(v)) return true;
  return false;
}

// ---- body-type bonus -------------------------------------------------------------------------

/**
 * The body-type bonus of a dish's tags, -1 to 2. Thin: +2 with any of 骨骼发育, 滋补养身,
 * 补脑益智. Overweight: +2 with 清热解暑 or 增强免疫, then -1 with 滋补养身. Otherwise 0.
 * bodyTypeBonus({增强免疫, 滋补养身}, "超重") → 1; bodyTypeBonus({骨骼发育, 滋补养身}, "偏瘦") → 2.
 */
export function bodyTypeBonus(tags: ReadonlySet<string>, bodyType: BodyType | null): number {
  if (bodyType === '偏瘦') return tags.has('骨骼发育') || tags.has('滋补养身') || tags.has('补脑益智') ? 2 : 0;
  if (bodyType === '超重')
    return (tags.has('清热解暑') || tags.has('增强免疫') ? 2 : 0) - (tags.has('滋补养身') ? 1 : 0);
  return 0;
}

// ---- manual list order --------------------------------------------------------------------------

/** The mulberry32 generator: a 32-bit state, each draw a number in [0, 1). */
export function mulberry32(seed: number): () => number {
  let state = seed | 0;
  return () => {
    state = (state + 1831565813) | 0;
    let t = Math.imul(state ^ (state >>> 15), state | 1);
    t = (t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * Fisher-Yates from the end, driven by mulberry32 seeded with n × 9973 + 1 (32-bit), so the
 * same shuffle counter always gives the same order. Counter 0 leaves the order as it is.
 */
export function seededShuffle<T>(list: readonly T[], counter: number): T[] {
  const out = [...list];
  if (counter === 0) return out;
  const draw = mulberry32((Math.imul(counter, 9973) + 1) | 0);
  for (let i = out.length - 1; i >= 1; i--) {
    const j = Math.floor(draw() * (i + 1));
    const t = out[i]!;
    out[i] = out[j]!;
    out[j] = t;
  }
  return out;
}

/**
 * The manual list: the filtered pool, shuffled when the counter is not 0, then sorted by
 * body-type bonus and average rating, both descending; ties keep the shuffled order.
 */
export function manualOrder(
  pool: readonly Recipe[],
  counter: number,
  bonusOf: (r: Recipe) => number,
  averageOf: (r: Recipe) => number,
): Recipe[] {
  const keyed = seededShuffle(pool, counter).map((r, i) => ({ r, b: bonusOf(r), a: averageOf(r), i }));
  keyed.sort((x, y) => y.b - x.b || y.a - x.a || x.i - y.i);
  return keyed.map((k) => k.r);
}

export const PAGE_SIZE = 10;

/**
 * One page of a list. The page count is at least 1; an index past the last page gives the
 * last page and a negative one the first. pageOf(23 items, 5) → page 2 of 3, items 20–22.
 */
export function pageOf<T>(
  list: readonly T[],
  index: number,
  size: number = PAGE_SIZE,
): { items: T[]; page: number; pageCount: number } {
  const pageCount = Math.max(1, Math.ceil(list.length / size));
  const page = Math.min(Math.max(0, Math.trunc(index) || 0), pageCount - 1);
  return { items: list.slice(page * size, (page + 1) * size), page, pageCount };
}

// ---- weekly pick, generation and swap ---------------------------------------------------------------

/** How often each 主材 and 功效 tag is used in a week. */
export type TagCounts = Map<string, number>;

/** Counts the 主材 and 功效 tags of every dish of a week; ids the catalogue lacks are skipped. */
export function weekTagCounts(week: WeekRecord | null, lookup: (id: string) => Recipe | undefined): TagCounts {
  const counts: TagCounts = new Map();
  for (const id of weekIds(week)) {
    const r = lookup(id);
    if (r) for (const t of varietyTags(r)) counts.set(t, (counts.get(t) ?? 0) + 1);
  }
  return counts;
}

/** Everything a pick needs besides its candidates. */
export interface PickContext {
  used: Set<string>;
  counts: TagCounts;
  bonusOf: (r: Recipe) => number;
  /** Uniform in [0, 1). */
  random: () => number;
}

/** A candidate prepared once for many picks: its fixed score part and its variety tags. */
interface Candidate {
  r: Recipe;
  /** 1.5 × body-type bonus + one point per variety tag entry. */
  base: number;
  /** Indices of its variety tag entries (repeats kept). */
  tags: readonly number[];
}

function prepare(candidates: readonly Recipe[], bonusOf: (r: Recipe) => number): Candidate[] {
  return candidates.map((r) => {
    const tags = varietyIndices(r);
    return { r, base: 1.5 * bonusOf(r) + tags.length, tags };
  });
}

/**
 * The pick itself over prepared candidates, with the tag counts as an array: one of the best
 * three of score = base − Σ uses of its variety tags + random [0, 0.6), among unused
 * candidates (all of them when none is unused).
 */
function pickPrepared(
  candidates: readonly Candidate[],
  used: Set<string>,
  counts: Int32Array,
  random: () => number,
): Recipe | null {
  if (candidates.length === 0) return null;
  const best: Candidate[] = [];
  const scores: number[] = [];
  const consider = (c: Candidate) => {
    let score = c.base + random() * 0.6;
    for (const t of c.tags) score -= counts[t]!;
    if (best.length === 3 && score <= scores[2]!) return;
    // A later equal score does not displace an earlier one.
    let at = best.length;
    while (at > 0 && score > scores[at - 1]!) at--;
    best.splice(at, 0, c);
    scores.splice(at, 0, score);
    if (best.length > 3) {
      best.pop();
      scores.pop();
    }
  };
  for (const c of candidates) if (!used.has(c.r.id)) consider(c);
  if (best.length === 0) for (const c of candidates) consider(c);
  const chosen = best[Math.floor(random() * best.length)]!;
  used.add(chosen.r.id);
  for (const t of chosen.tags) counts[t]! += 1;
  return chosen.r;
}

const countsArray = (counts: TagCounts): Int32Array => {
  const a = new Int32Array(VARIETY_INDEX.size);
  for (const [tag, i] of VARIETY_INDEX) a[i] = counts.get(tag) ?? 0;
  return a;
};

/**
 * The weekly pick. Candidates not yet used this week (all of them when every one is used);
 * each scores Σ(1 − uses) over its 主材 and 功效 tags + 1.5 × bonus + a random [0, 0.6); one
 * of the best three is chosen at random, marked used and its tags counted. Null when there
 * are no candidates.
 */
export function weeklyPick(candidates: readonly Recipe[], ctx: PickContext): Recipe | null {
  const counts = countsArray(ctx.counts);
  const chosen = pickPrepared(prepare(candidates, ctx.bonusOf), ctx.used, counts, ctx.random);
  for (const [tag, i] of VARIETY_INDEX) if (counts[i]! > 0 || ctx.counts.has(tag)) ctx.counts.set(tag, counts[i]!);
  return chosen;
}

/**
 * Fills a whole week in place: every breakfast Monday to Sunday gets two non-soup dishes,
 * then every main meal gets a soup followed by two non-soups, picked from the given (filtered)
 * pools. The dishes already in the week count as used and in the tag counts, and both run on
 * across all fourteen slots. A slot may end shorter or empty when its pool is small or empty.
 * Only the meals listed in `meals` are filled; the others keep their slots.
 */
export function generateWeek(
  week: WeekRecord,
  pools: Readonly<Record<MealKey, readonly Recipe[]>>,
  lookup: (id: string) => Recipe | undefined,
  bonusOf: (r: Recipe) => number,
  random: () => number = Math.random,
  meals: readonly MealKey[] = MEALS,
): void {
  const used = new Set(weekIds(week));
  const counts = countsArray(weekTagCounts(week, lookup));
  for (const meal of MEALS) {
    if (!meals.includes(meal)) continue;
    const soups = prepare(pools[meal].filter(isSoup), bonusOf);
    const dishes = prepare(
      pools[meal].filter((r) => !isSoup(r)),
      bonusOf,
    );
    for (let day = 0; day < 7; day++) {
      const picks: string[] = [];
      const add = (r: Recipe | null) => r && picks.push(r.id);
      if (meal === 'dinner') add(pickPrepared(soups, used, counts, random));
      add(pickPrepared(dishes, used, counts, random));
      add(pickPrepared(dishes, used, counts, random));
      const list = slotList(week, day, meal);
      list.splice(0, list.length, ...picks);
    }
  }
}

/**
 * Swaps dish x of slot (day, meal) for another of the same kind (soup for soup, otherwise a
 * non-soup) from the filtered pool. The week's tag counts include x; every other id of the
 * week counts as used, so x itself may come back. The new id takes x's first place in the
 * slot, or is appended when x is not there. Returns the new id, or null when nothing changed.
 */
export function swapDish(
  week: WeekRecord,
  day: number,
  meal: MealKey,
  x: string,
  pool: readonly Recipe[],
  lookup: (id: string) => Recipe | undefined,
  bonusOf: (r: Recipe) => number,
  random: () => number = Math.random,
): string | null {
  const counts = weekTagCounts(week, lookup);
  const used = new Set(weekIds(week).filter((id) => id !== x));
  const current = lookup(x);
  const wantSoup = current ? isSoup(current) : false;
  const pick = weeklyPick(
    pool.filter((r) => isSoup(r) === wantSoup),
    { used, counts, bonusOf, random },
  );
  if (!pick) return null;
  const list = slotList(week, day, meal);
  const at = list.indexOf(x);
  if (at >= 0) list[at] = pick.id;
  else list.push(pick.id);
  return pick.id;
}
