/**
 * The manual picking panel ("✋ 手动点菜"): search box, facet chips with counts, one list per
 * meal in pages of ten, and the shared shuffle counter behind "🔄 换一批". Its state lasts for
 * the run and is not saved.
 */
import { html, render } from 'lit-html';
import { ingredientList, recipeList, recipesLoaded, type Recipe } from '../catalogue/catalogue';
import { emptyListText } from '../catalogue/emptyTexts';
import { addToWeekButton, allergyChip, dishName, dishThumb, lovedChip, soupBadge, tagChips } from '../menu/dishView';
import {
  applyManualFilter,
  chipCounts,
  dishPool,
  emptyFacets,
  FACET_GROUPS,
  manualOrder,
  pageOf,
  type FacetGroup,
  type ManualFilter,
} from '../engine/engine';
import { bonusFunction, currentStage } from '../engine/live';
import { allRatingStats, averageRating } from '../menu/ratings';
import { isMealKey, MEAL_LABELS, MEALS, type MealKey } from '../record';

interface ManualState extends ManualFilter {
  /** Advanced by every "🔄 换一批"; 0 means catalogue order. */
  shuffle: number;
  page: Record<MealKey, number>;
}

const state: ManualState = { search: '', facets: emptyFacets(), shuffle: 0, page: { breakfast: 0, dinner: 0 } };

/** The shared manual filter, which also narrows whole-week generation and swap. */
export const manualFilter = (): ManualFilter => state;

/** The shuffle counter of the manual list. */
export const shuffleCounter = (): number => state.shuffle;

/** The dishes of a meal at the chosen stage. */
export const currentPool = (meal: MealKey): Recipe[] => dishPool(recipeList(), meal, currentStage());

/** The dish pool of a meal narrowed by the manual filter. */
export function filteredPoolFor(meal: MealKey): Recipe[] {
  return applyManualFilter(currentPool(meal), state, ingredientList());
}

/** The manual list of a meal, in the order it is shown (all pages). */
export function manualListFor(meal: MealKey): Recipe[] {
  const stats = allRatingStats();
  return manualOrder(filteredPoolFor(meal), state.shuffle, bonusFunction(), (r) => stats.get(r.id)?.average ?? 0);
}

/** The meal the panel shows, from the select `mealSel` ("breakfast" when unreadable). */
export function selectedMeal(): MealKey {
  const v = (document.getElementById('mealSel') as HTMLSelectElement | null)?.value;
  return isMealKey(v) ? v : 'breakfast';
}

const LIST_IDS: Record<MealKey, string> = { breakfast: 'recBreakfast', dinner: 'recDinner' };

function item(r: Recipe, meal: MealKey) {
  return html`<li class="rec-item">
    ${dishThumb(r)}
    <div class="rec-main">
      <div class="rec-line">${dishName(r)}${soupBadge(r)}${addToWeekButton(r, meal)}</div>
      <div class="dish-tags">${tagChips(r)}${allergyChip(r)}${lovedChip(averageRating(r.id))}</div>
    </div>
  </li>`;
}

/** Draws one meal's list at its stored page (clamped into range) and shows only that block. */
export function renderManualList(meal: MealKey = selectedMeal()): void {
  for (const m of MEALS) {
    const block = document.querySelector<HTMLElement>(`.rec-block[data-meal-block="${m}"]`);
    if (block) block.hidden = m !== meal;
  }
  const box = document.getElementById(LIST_IDS[meal]);
  if (!box) return;
  const list = manualListFor(meal);
  const { items, page, pageCount } = pageOf(list, state.page[meal]);
  state.page[meal] = page;
  if (list.length === 0) {
    render(html`<p class="empty-text">${emptyListText(recipesLoaded(), state, MEAL_LABELS[meal])}</p>`, box);
    return;
  }
  render(
    html`<ul class="rec-list">
        ${items.map((r) => item(r, meal))}
      </ul>
      ${
        pageCount > 1
          ? html`<div class="pager">
              <button type="button" class="btn" data-page=${page - 1} data-page-meal=${meal} ?disabled=${page === 0}>
                ‹ 上一页
              </button>
              <span class="pager-text">第 ${page + 1} / ${pageCount} 页（共 ${list.length} 道）</span>
              <button
                type="button"
                class="btn"
                data-page=${page + 1}
                data-page-meal=${meal}
                ?disabled=${page === pageCount - 1}
              >
                下一页 ›
              </button>
            </div>`
          : ''
      }`,
    box,
  );
}

/** Draws the facet chips with their counts (counted now, with the current search text). */
export function renderFilterChips(): void {
  const box = document.getElementById('rcpFilter');
  if (!box) return;
  const counts = chipCounts(
    MEALS.map((m) => currentPool(m)),
    state,
    ingredientList(),
  );
  const chosen = FACET_GROUPS.reduce((n, g) => n + state.facets[g.name].size, 0);
  render(
    html`${FACET_GROUPS.map(
        (g) =>
          html`<div class="facet-row">
            <span class="facet-group">${g.name}</span>
            ${g.values.map((v) => {
              const on = state.facets[g.name].has(v);
              return html`<button
                type="button"
                class="facet-chip ${on ? 'on' : ''}"
                data-facet=${g.name}
                data-value=${v}
                aria-pressed=${on ? 'true' : 'false'}
              >
                ${v}<span class="facet-count">${counts.get(g.name)!.get(v)}</span>
              </button>`;
            })}
          </div>`,
      )}
      <button type="button" id="rcpFilterClear" class="facet-chip facet-clear" ?hidden=${chosen === 0}>
        清除筛选(${chosen})
      </button>`,
    box,
  );
}

export function resetPages(): void {
  state.page.breakfast = 0;
  state.page.dinner = 0;
}

/** Typing in the search box: new text, first pages, the list redrawn; chip counts stay. */
export function setSearch(text: string): void {
  state.search = text;
  resetPages();
  renderManualList();
}

export function toggleFacet(group: FacetGroup, value: string): void {
  const set = state.facets[group];
  if (set.has(value)) set.delete(value);
  else set.add(value);
  renderFilterChips();
  resetPages();
  renderManualList();
}

export function clearFacets(): void {
  for (const g of FACET_GROUPS) state.facets[g.name].clear();
  renderFilterChips();
  resetPages();
  renderManualList();
}

export function setPage(meal: MealKey, page: number): void {
  state.page[meal] = page;
  renderManualList(meal);
}

/**
 * "🔄 换一批" (of a meal block or of the on-demand panel): the next shuffle, first pages, and
 * the selected meal's list redrawn.
 */
export function advanceShuffle(meal: MealKey = selectedMeal()): void {
  state.shuffle += 1;
  resetPages();
  renderManualList(meal);
}
