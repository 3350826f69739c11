/**
 * The on-demand recommendation's rules, free of any drawing: exclusions, avoid words, scores,
 * match percentages, reasons and batches. The panel (onDemand.ts) feeds them its state.
 */
import type { Recipe } from '../catalogue/catalogue';
import { tagSet } from './engine';

/** The wanted-value groups in the order they are always handled, with their weights. */
export const WANT_GROUPS = [
  { group: '功效', weight: 3 },
  { group: '主材', weight: 2 },
  { group: '形式', weight: 1.5 },
] as const;

export type WantGroup = (typeof WANT_GROUPS)[number]['group'];

export const BATCH_SIZE = 12;

/** What the parent asked for: wanted values per group in selection order, excluded classes, avoid words. */
export interface OnDemandChoice {
  readonly wanted: Readonly<Record<WantGroup, readonly string[]>>;
  readonly excluded: readonly string[];
  readonly avoidText: string;
}

/** Facts about a dish that come from the engine and the ratings. */
export interface DishFacts {
  /** Body-type bonus of the dish's tags, -1 to 2. */
  bonus: (dish: Recipe) => number;
  /** Average of the dish's non-zero ratings, 0 when none. */
  average: (dish: Recipe) => number;
  /** "偏瘦", "正常", "超重", or null without a valid latest record. */
  bodyType: string | null;
}

export interface ScoredDish {
  dish: Recipe;
  total: number;
  percent: number;
  matched: string[];
  bonus: number;
  average: number;
  reason: string;
}

/**
 * The avoid words of the input: trimmed, lower-cased and split at every run of "，", ",",
 * "、" and white space. splitAvoidWords(" 虾、芒果，Peanut  花生 ") → ["虾", "芒果", "peanut", "花生"].
 */
export function splitAvoidWords(text: string): string[] {
  const t = text.trim().toLowerCase();
  if (!t) return [];
  return t.split(/[，,、\s]+/u).filter((w) => w !== '');
}

const haystacks = new WeakMap<Recipe, string>();

/**
 * The lower-cased text the avoid words are looked for in: allergy words, ingredient lines and
 * name, each part separated by a space. Kept with the dish object (a new catalogue brings new objects).
 */
export function avoidHaystack(dish: Recipe): string {
  let text = haystacks.get(dish);
  if (text === undefined) {
    text = (dish.allergy.join(' ') + ' ' + dish.ingredients.join(' ') + ' ' + dish.name).toLowerCase();
    haystacks.set(dish, text);
  }
  return text;
}

/** Whether a dish stays: none of the excluded classes among its tags, none of the avoid words in its text. */
function survives(
  dish: Recipe,
  tags: ReadonlySet<string>,
  excluded: readonly string[],
  words: readonly string[],
): boolean {
  for (const c of excluded) if (tags.has(c)) return false;
  if (words.length === 0) return true;
  const hay = avoidHaystack(dish);
  for (const w of words) if (hay.includes(w)) return false;
  return true;
}

/** Drops dishes tagged with an excluded class, then dishes that mention any avoid word. */
export function applyExclusions(pool: readonly Recipe[], choice: OnDemandChoice): Recipe[] {
  const words = splitAvoidWords(choice.avoidText);
  return pool.filter((dish) => survives(dish, tagSet(dish), choice.excluded, words));
}

/**
 * Match percentage. With W wanted values: min(99, round(100 × matched / W)), halves up, so a
 * dish matching everything shows 99; with nothing wanted: 80 for bonus 2, 75 for bonus 1, else 60.
 * matchPercent(1, 3, 0) → 33; matchPercent(2, 2, 0) → 99; matchPercent(0, 0, 2) → 80.
 */
export function matchPercent(matched: number, wantedCount: number, bonus: number): number {
  if (wantedCount > 0) return Math.min(99, Math.floor((100 * matched) / wantedCount + 0.5));
  return bonus > 0 ? 70 + 5 * bonus : 60;
}

/**
 * The reason line: "匹配「补脑益智·水产」 · 适合偏瘦体质", "未命中所选需求，按体质/评分推荐"
 * when wishes were given and none matched, or "综合体质与评分推荐" when there is nothing to say.
 */
export function reasonLine(
  matched: readonly string[],
  wantedCount: number,
  bonus: number,
  bodyType: string | null,
): string {
  if (wantedCount > 0 && matched.length === 0) return '未命中所选需求，按体质/评分推荐';
  let text = '';
  if (matched.length > 0) text = '匹配「' + matched.join('·') + '」';
  if (bonus > 0 && bodyType) text += (text ? ' · ' : '') + '适合' + bodyType + '体质';
  return text || '综合体质与评分推荐';
}

const wantedCountOf = (choice: OnDemandChoice): number =>
  WANT_GROUPS.reduce((n, g) => n + choice.wanted[g.group].length, 0);

/**
 * The wanted values with their group weights (功效 3, 主材 2, 形式 1.5), group by group and
 * within a group in selection order: the order in which matches are listed.
 */
function weightedWishes(choice: OnDemandChoice): Array<{ value: string; weight: number }> {
  return WANT_GROUPS.flatMap(({ group, weight }) => choice.wanted[group].map((value) => ({ value, weight })));
}

/** Match points of a dish's tags; the values found are appended to `matched` when given. */
function matchPoints(
  tags: ReadonlySet<string>,
  wishes: ReadonlyArray<{ value: string; weight: number }>,
  matched?: string[],
): number {
  let points = 0;
  for (let i = 0; i < wishes.length; i++) {
    const w = wishes[i]!;
    if (tags.has(w.value)) {
      points += w.weight;
      matched?.push(w.value);
    }
  }
  return points;
}

/** Everything the panel shows of one dish: total, percentage, matched values and reason. */
export function scoreDish(dish: Recipe, choice: OnDemandChoice, facts: DishFacts): ScoredDish {
  const matched: string[] = [];
  const points = matchPoints(tagSet(dish), weightedWishes(choice), matched);
  const bonus = facts.bonus(dish);
  const average = facts.average(dish);
  const wantedCount = wantedCountOf(choice);
  return {
    dish,
    total: points + 1.5 * bonus + 0.2 * average,
    percent: matchPercent(matched.length, wantedCount, bonus),
    matched,
    bonus,
    average,
    reason: reasonLine(matched, wantedCount, bonus, facts.bodyType),
  };
}

/**
 * Orders the pool for the panel: exclusions and avoid words first, then by
 * total = match points + 1.5 × bonus + 0.2 × average rating, descending; equal totals keep
 * pool (catalogue) order. Only the order is computed here; `scoreDish` describes the dishes
 * of the batch that is shown.
 */
export function rankOnDemand(pool: readonly Recipe[], choice: OnDemandChoice, facts: DishFacts): Recipe[] {
  // Dishes grouped by total in pool order, then the groups from the highest total down: a
  // stable order without sorting every dish (totals take few distinct values).
  const byTotal = new Map<number, Recipe[]>();
  const words = splitAvoidWords(choice.avoidText);
  const wishes = weightedWishes(choice);
  for (const dish of pool) {
    const tags = tagSet(dish);
    if (!survives(dish, tags, choice.excluded, words)) continue;
    const total = matchPoints(tags, wishes) + 1.5 * facts.bonus(dish) + 0.2 * facts.average(dish);
    const group = byTotal.get(total);
    if (group) group.push(dish);
    else byTotal.set(total, [dish]);
  }
  const totals = [...byTotal.keys()].sort((x, y) => y - x);
  return totals.flatMap((t) => byTotal.get(t)!);
}

/**
 * The batch of twelve to show. The index wraps, so pressing "换一批" after the last batch
 * starts again at the first: batchOf(25 items, 3) → items 0..11, batch 1 of 3.
 */
export function batchOf<T>(items: readonly T[], batchIndex: number): { items: T[]; number: number; count: number } {
  const count = Math.max(1, Math.ceil(items.length / BATCH_SIZE));
  const shown = ((batchIndex % count) + count) % count;
  return { items: items.slice(shown * BATCH_SIZE, (shown + 1) * BATCH_SIZE), number: shown + 1, count };
}
