/**
 * The diet record (AppState `recipe`, key "orlune_recipe_v1"): growth records, the chosen
 * stage, one menu per week offset, the week offset shown and the child's ratings by day.
 * Every change is saved whole at once through the state store.
 */
import { AppState, savePart } from '../core/state';
import { STAGE_KEYS, type DietRecord, type StageKey, type WeekRecord } from '../core/types';
import { isPlainObject, oneOf } from '../core/guards';

export const MEALS = ['breakfast', 'dinner'] as const;
export type MealKey = (typeof MEALS)[number];
export const isMealKey = oneOf(MEALS);
export const MEAL_LABELS: Readonly<Record<MealKey, string>> = { breakfast: '早餐', dinner: '正餐' };

export { STAGE_KEYS, type StageKey } from '../core/types';
export const isStageKey = oneOf(STAGE_KEYS);
export const DEFAULT_STAGE: StageKey = '6-12';

export type { DaySlots, HealthEntry, WeekRecord } from '../core/types';

/**
 * The diet record of AppState, with missing or unusable members set to their defaults in
 * memory (they reach storage with the next save): `health` [], `stage` "6-12", `weeks` {},
 * `weekOffset` 0, `mealRatings` {}. Health entries that are not records are dropped.
 */
export function diet(): DietRecord {
  const r: unknown = AppState.recipe;
  if (!isPlainObject(r))
    return (AppState.recipe = { health: [], stage: DEFAULT_STAGE, weeks: {}, weekOffset: 0, mealRatings: {} });
  if (!Array.isArray(r.health)) r.health = [];
  else if (!(r.health as unknown[]).every(isPlainObject)) r.health = (r.health as unknown[]).filter(isPlainObject);
  if (!isStageKey(r.stage)) r.stage = DEFAULT_STAGE;
  if (!isPlainObject(r.weeks)) r.weeks = {};
  if (typeof r.weekOffset !== 'number' || !Number.isInteger(r.weekOffset)) r.weekOffset = 0;
  if (!isPlainObject(r.mealRatings)) r.mealRatings = {};
  return AppState.recipe;
}

export function saveDiet(): void {
  savePart('recipe');
}

export function emptyWeek(): WeekRecord {
  const week: WeekRecord = {};
  for (let d = 0; d < 7; d++) week[d] = { breakfast: [], dinner: [] };
  return week;
}

/**
 * The week record at an offset. Without `create`, a missing (or unusable) record gives null
 * and nothing is stored; with it, an empty week record is put in its place.
 */
export function weekAt(offset: number, create: boolean): WeekRecord | null {
  const weeks = diet().weeks;
  const week = weeks[String(offset)];
  if (isPlainObject(week)) return week;
  if (!create) return null;
  return (weeks[String(offset)] = emptyWeek());
}

/** The week at the offset the table shows. */
export function shownWeek(create: boolean): WeekRecord | null {
  return weekAt(diet().weekOffset, create);
}

/** The ids of one slot as stored, ignoring entries that are not ids; [] for a missing slot. */
export function slotIds(week: WeekRecord | null, day: number, meal: MealKey): string[] {
  const slot = week?.[day]?.[meal];
  if (!Array.isArray(slot)) return [];
  return slot.filter((id): id is string => typeof id === 'string');
}

/** The stored list of one slot, created (or repaired) so that it can be changed in place. */
export function slotList(week: WeekRecord, day: number, meal: MealKey): string[] {
  let entry = week[day];
  if (!isPlainObject(entry)) entry = week[day] = { breakfast: [], dinner: [] };
  const list = entry[meal];
  if (Array.isArray(list) && list.every((id) => typeof id === 'string')) return list;
  return (entry[meal] = slotIds(week, day, meal));
}

/** Every id of a week, all days and both meals, Monday breakfast first. */
export function weekIds(week: WeekRecord | null): string[] {
  const ids: string[] = [];
  for (let d = 0; d < 7; d++) for (const meal of MEALS) ids.push(...slotIds(week, d, meal));
  return ids;
}

/** Weekday index of a moment: 0 Monday … 6 Sunday. */
export function weekdayIndex(now: Date | number = Date.now()): number {
  const d = typeof now === 'number' ? new Date(now) : now;
  return (d.getDay() + 6) % 7;
}
