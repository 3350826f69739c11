/**
 * What the diet tab says when a list is empty, so that the parent learns why: no catalogue
 * at all (neither downloaded, cached nor shipped), a filter that leaves nothing, or a stage
 * without dishes.
 */
import type { ManualFilter } from '../engine/engine';

/** No recipe list in memory. Opening the tab again tries the download (and the shipped copy) again. */
export const RECIPES_NOT_DOWNLOADED = '菜谱还没下载下来，联网后再打开「食谱」页试试';

/** No nutrient table in memory; a nutrient download is tried again at the next start. */
export const NUTRIENTS_NOT_DOWNLOADED = '营养数据还没下载下来，联网后重新打开应用再查';

const chipsChosen = (filter: ManualFilter): boolean => Object.values(filter.facets).some((chosen) => chosen.size > 0);

/** True when the manual filter narrows anything: a search text or a chosen chip. */
export const filterActive = (filter: ManualFilter): boolean => filter.search.trim() !== '' || chipsChosen(filter);

/**
 * The text of an empty manual list of a meal ("早餐" or "正餐"): no catalogue; the search text
 * or chips leaving nothing; or the stage holding no dish of that meal.
 * emptyListText(true, { search: ' 虾 ', no chips }, '正餐') → "没找到和「虾」有关的正餐菜，换个词试试".
 */
export function emptyListText(recipesLoaded: boolean, filter: ManualFilter, mealLabel: string): string {
  if (!recipesLoaded) return RECIPES_NOT_DOWNLOADED;
  const search = filter.search.trim();
  if (search) return `没找到和「${search}」有关的${mealLabel}菜，换个词${chipsChosen(filter) ? '或清除筛选' : ''}试试`;
  if (chipsChosen(filter)) return `没有符合筛选条件的${mealLabel}菜，点「清除筛选」试试`;
  return `该阶段暂无${mealLabel}菜`;
}
