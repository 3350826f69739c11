/**
 * The shopping list of a week's menu: every ingredient line of every planned dish (and of the
 * side dishes cooked with it), merged by the ingredient the line links to, with the dishes it
 * is for and their amounts as written; lines that link to nothing are listed as written under
 * "其他". Amounts are free text and are never added up. Ticks are kept per week in the diet
 * record's `shopTicks` member.
 */
import type { Recipe } from '../catalogue/catalogue';
import { linkLine, type LinkIndex } from '../catalogue/linkIndex';
import { isPlainObject } from '../../core/guards';
import { diet, saveDiet, weekIds, type WeekRecord } from '../record';

/** One dish's line for an item: the dish, the line as written, how many times the week plans it. */
export interface ShopUse {
  dish: string;
  line: string;
  times: number;
}

export interface ShopItem {
  /** The tick key: "i:" + ingredient id, or "o:" + the line for an unlinked line. */
  key: string;
  /** The ingredient's name; for an unlinked line, the line. */
  name: string;
  uses: ShopUse[];
}

export interface ShopList {
  /** Linked ingredients, in the order they first appear in the week. */
  items: ShopItem[];
  /** Lines that link to no ingredient, in the order they first appear. */
  others: ShopItem[];
  /** Planned dishes found in the catalogue, each time it is planned (side dishes not counted). */
  dishCount: number;
}

export interface ShopSources {
  recipeById: (id: string) => Recipe | undefined | null;
  /** The side dishes cooked with a dish. */
  sidesOf: (id: string) => readonly Recipe[];
  index: LinkIndex | null;
  /** An ingredient's name by id. */
  ingredientName: (id: string) => string | undefined;
}

/**
 * The side dishes cooked with any of the given dishes, by the id of the dish they go with: one
 * pass over the recipe list, cheap enough to make each time a list is built.
 */
export function sidesByPartner(list: readonly Recipe[], partners: ReadonlySet<string>): Map<string, Recipe[]> {
  const map = new Map<string, Recipe[]>();
  for (const r of list) {
    if (r.isSide !== true || !r.partner || !partners.has(r.partner)) continue;
    const sides = map.get(r.partner);
    if (sides) sides.push(r);
    else map.set(r.partner, [r]);
  }
  return map;
}

/**
 * The shopping list of a week. Ids the catalogue does not hold are skipped. A line that names
 * two ingredients ("葱姜少许") is listed under both; a dish planned on two days gives one use
 * with `times` 2, not two uses.
 *
 * With "番茄" (alias "西红柿") and "鸡蛋" in the encyclopaedia, dishes 番茄炒蛋 ["西红柿2个",
 * "鸡蛋3个", "盐少许"] and 蒸蛋 ["鸡蛋2个"] give 番茄 [番茄炒蛋 西红柿2个], 鸡蛋 [番茄炒蛋 鸡蛋3个,
 * 蒸蛋 鸡蛋2个], and under 其他 盐少许 [番茄炒蛋].
 */
export function buildShoppingList(week: WeekRecord | null, src: ShopSources): ShopList {
  const items = new Map<string, ShopItem>();
  const others = new Map<string, ShopItem>();
  let dishCount = 0;
  const addUse = (into: Map<string, ShopItem>, key: string, name: string, dish: string, line: string): void => {
    let item = into.get(key);
    if (!item) into.set(key, (item = { key, name, uses: [] }));
    const use = item.uses.find((u) => u.dish === dish && u.line === line);
    if (use) use.times += 1;
    else item.uses.push({ dish, line, times: 1 });
  };
  const addDish = (dish: Recipe): void => {
    for (const raw of dish.ingredients) {
      const line = raw.trim();
      if (line === '') continue;
      const ids = new Set<string>();
      for (const piece of linkLine(src.index, line)) if (typeof piece !== 'string') ids.add(piece.id);
      if (ids.size === 0) addUse(others, 'o:' + line, line, dish.name, line);
      for (const id of ids) addUse(items, 'i:' + id, src.ingredientName(id) ?? id, dish.name, line);
    }
  };
  for (const id of weekIds(week)) {
    const dish = src.recipeById(id);
    if (!dish) continue;
    dishCount += 1;
    addDish(dish);
    for (const side of src.sidesOf(dish.id)) addDish(side);
  }
  return { items: [...items.values()], others: [...others.values()], dishCount };
}

/** "番茄炒蛋 西红柿2个" or "番茄炒蛋×2 西红柿2个"; an unlinked line shows only its dishes. */
const useText = (u: ShopUse, withLine: boolean): string =>
  `${u.dish}${u.times > 1 ? `×${u.times}` : ''}${withLine ? ' ' + u.line : ''}`;

export const usesText = (item: ShopItem, linked: boolean): string =>
  item.uses.map((u) => useText(u, linked)).join('；');

/**
 * The list as plain text for the clipboard: a heading, one line per item with "☐" or "☑",
 * then the unlinked lines under "其他".
 */
export function shoppingText(list: ShopList, heading: string, ticked: ReadonlySet<string>): string {
  const mark = (item: ShopItem): string => (ticked.has(item.key) ? '☑' : '☐');
  const lines = [`🛒 采购清单 · ${heading}`];
  for (const item of list.items) lines.push(`${mark(item)} ${item.name}：${usesText(item, true)}`);
  if (list.others.length > 0) {
    lines.push('', '其他');
    for (const item of list.others) lines.push(`${mark(item)} ${item.name}（${usesText(item, false)}）`);
  }
  return lines.join('\n');
}

// ---- ticks ------------------------------------------------------------------------------

/** The ticked keys of a week offset as stored; anything unusable reads as none. */
export function ticksOf(offset: number): Set<string> {
  const all = diet().shopTicks;
  const list = isPlainObject(all) ? all[String(offset)] : undefined;
  return new Set(Array.isArray(list) ? list.filter((k): k is string => typeof k === 'string') : []);
}

/**
 * Ticks or unticks an item of a week's list and saves. The week's stored ticks keep only the
 * keys still on the list, so an ingredient that left the menu does not come back ticked.
 */
export function setTick(offset: number, list: ShopList, key: string, on: boolean): void {
  const keys = new Set([...list.items, ...list.others].map((i) => i.key));
  const ticks = [...ticksOf(offset)].filter((k) => keys.has(k) && k !== key);
  if (on && keys.has(key)) ticks.push(key);
  const d = diet();
  const all = isPlainObject(d.shopTicks) ? d.shopTicks : (d.shopTicks = {});
  if (ticks.length > 0) all[String(offset)] = ticks;
  else delete all[String(offset)];
  saveDiet();
}
