/**
 * The food nutrition lookup's rules: which foods of the nutrient table a query finds and how
 * each value reads. Values are per 100 g of edible part.
 */

import { isPlainObject } from '../../core/guards';
import { NUTRIENTS_NOT_DOWNLOADED } from './emptyTexts';

export const NUTRITION_NOTE = '数据来自《中国食物成分表标准版第6版》中国疾病预防控制中心营养与健康所';
export const MAX_FOODS = 20;

export interface FoodCard {
  name: string;
  kcal: string;
  protein: string;
  fat: string;
  carbs: string;
  /** The source note, or null when the entry has none. */
  src: string | null;
}

export type NutritionResult =
  { kind: 'note'; text: string } | { kind: 'none'; text: string } | { kind: 'foods'; foods: FoodCard[] };

/** A nutrient value as shown: the number, or "-" when it is missing. */
export function nutrientText(v: unknown): string {
  if (v === null || v === undefined || v === '') return '-';
  if (typeof v === 'number') return Number.isFinite(v) ? String(v) : '-';
  return String(v);
}

function foodCard(name: string, record: unknown): FoodCard {
  const r = isPlainObject(record) ? record : {};
  const src = typeof r.src === 'string' && r.src !== '' ? r.src : null;
  return {
    name,
    kcal: nutrientText(r.kcal),
    protein: nutrientText(r.p),
    fat: nutrientText(r.f),
    carbs: nutrientText(r.c),
    src,
  };
}

/**
 * Looks a query up in the nutrient table. The query is trimmed; an empty one gives the source
 * note. Otherwise every food name containing the query (exact characters, no case folding),
 * in table order, of which the first 20 are shown; none gives "没找到「…」的营养数据".
 * A table that is not loaded (null) says so instead of reporting that nothing matched.
 */
export function lookUpFoods(table: Readonly<Record<string, unknown>> | null, rawQuery: string): NutritionResult {
  const query = rawQuery.trim();
  if (!query) return { kind: 'note', text: NUTRITION_NOTE };
  if (!table) return { kind: 'none', text: NUTRIENTS_NOT_DOWNLOADED };
  const foods: FoodCard[] = [];
  for (const name of Object.keys(table)) {
    if (!name.includes(query)) continue;
    foods.push(foodCard(name, table[name]));
    if (foods.length === MAX_FOODS) break;
  }
  if (foods.length === 0) return { kind: 'none', text: '没找到「' + query + '」的营养数据' };
  return { kind: 'foods', foods };
}
