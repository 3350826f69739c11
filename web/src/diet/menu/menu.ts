/**
 * The weekly menu: one week record per week offset, the week table with its range line,
 * adding, swapping and removing dishes, today's meals with the child's star ratings, and the
 * favourites.
 */
import { html, render, type TemplateResult } from 'lit-html';
import { addDays, parseDateKey, weekRange } from '../../core/dates';
import { recipeList, recipesLoaded, type Recipe } from '../catalogue/catalogue';
import { filterActive } from '../catalogue/emptyTexts';
import { showToast } from '../../core/toast';
import { recipeById } from '../catalogue/lookup';
import { dishName, dishThumb, soupBadge } from './dishView';
import { generateWeek, swapDish } from '../engine/engine';
import { bonusFunction } from '../engine/live';
import { filteredPoolFor, manualFilter } from '../ordering/manual';
import { allRatingStats, rateToday, starString, todaysRating, type RatingStats } from './ratings';
import {
  diet,
  emptyWeek,
  MEAL_LABELS,
  MEALS,
  saveDiet,
  shownWeek,
  slotIds,
  slotList,
  weekAt,
  weekdayIndex,
  type MealKey,
  type WeekRecord,
} from '../record';

export const DAY_LABELS = ['周一', '周二', '周三', '周四', '周五', '周六', '周日'] as const;

const monthDay = (key: string): string => {
  const d = parseDateKey(key);
  return d ? `${d.getMonth() + 1}月${d.getDate()}日` : key;
};

/**
 * The range line of a week offset: "本周 " at 0, "第+2周 " or "第-1周 " otherwise, then
 * Monday and Sunday of that week as month月day日 joined by " ~ ".
 * On Wednesday 2026-12-16, rangeLine(-1) → "第-1周 12月7日 ~ 12月13日".
 */
export function rangeLine(offset: number, now: number = Date.now()): string {
  const prefix = offset === 0 ? '本周 ' : offset > 0 ? `第+${offset}周 ` : `第${offset}周 `;
  const start = addDays(weekRange(now).monday, 7 * offset);
  return `${prefix}${monthDay(start)} ~ ${monthDay(addDays(start, 6))}`;
}

export function renderRangeLine(now: number = Date.now()): void {
  const box = document.getElementById('weekRange');
  if (box) box.textContent = rangeLine(diet().weekOffset, now);
}

/** The dishes of an id list that the catalogue holds; unknown ids are skipped. */
export function knownDishes(ids: readonly string[]): Recipe[] {
  const out: Recipe[] = [];
  for (const id of ids) {
    const r = recipeById(id);
    if (r) out.push(r);
  }
  return out;
}

function weekCell(week: WeekRecord | null, day: number, meal: MealKey): TemplateResult {
  const ids = slotIds(week, day, meal);
  const label = MEAL_LABELS[meal];
  if (ids.length === 0) return html`<span class="muted">${label}：—</span>`;
  const at = { day: String(day), meal };
  return html`<span class="cell-label">${label}：</span>
    ${knownDishes(ids).map(
      (r) =>
        html`<span class="week-dish">
          ${dishThumb(r)}${dishName(r)}${soupBadge(r)}
          <button type="button" class="swap-btn" title="换一道" data-swap=${r.id} data-day=${at.day} data-meal=${meal}>
            🔄
          </button>
          <button type="button" class="del-btn" title="删除" data-remove=${r.id} data-day=${at.day} data-meal=${meal}>
            ✕
          </button>
        </span>`,
    )}
    <button type="button" class="cell-clear" data-clear-cell data-day=${at.day} data-meal=${meal}>清空</button>`;
}

export function renderWeekTable(now: number = Date.now()): void {
  const body = document.getElementById('weekBody');
  if (!body) return;
  const offset = diet().weekOffset;
  const week = weekAt(offset, false);
  const today = offset === 0 ? weekdayIndex(now) : -1;
  render(
    html`${DAY_LABELS.map(
      (label, day) =>
        html`<tr class=${day === today ? 'today' : ''}>
          <th scope="row">${label}${day === today ? ' ·今天' : ''}</th>
          <td data-cell-meal="breakfast">${weekCell(week, day, 'breakfast')}</td>
          <td data-cell-meal="dinner">${weekCell(week, day, 'dinner')}</td>
        </tr>`,
    )}`,
    body,
  );
}

/**
 * After a change of a week: the table, and today's meals, which would otherwise go on saying
 * "今天还没安排" right after today's dishes were planned.
 */
function redrawWeek(): void {
  renderWeekTable();
  renderTodayMeals();
}

/** The day the "加入本周" buttons add to: the select `daySel`, Monday when unreadable. */
function chosenDay(): number {
  const v = Number((document.getElementById('daySel') as HTMLSelectElement | null)?.value);
  return Number.isInteger(v) && v >= 0 && v <= 6 ? v : 0;
}

/**
 * Adds a dish to the chosen day's meal of the shown week, unless that slot already holds it;
 * creates the week record when needed, saves and redraws the table.
 */
export function addToWeek(id: string, meal: MealKey, day: number = chosenDay()): void {
  const list = slotList(shownWeek(true)!, day, meal);
  if (!list.includes(id)) list.push(id);
  saveDiet();
  redrawWeek();
}

/** ✕: removes every occurrence of the dish from the slot. */
export function removeFromSlot(day: number, meal: MealKey, id: string): void {
  const list = slotList(shownWeek(true)!, day, meal);
  list.splice(0, list.length, ...list.filter((x) => x !== id));
  saveDiet();
  redrawWeek();
}

/** "清空" of one cell. */
export function clearSlot(day: number, meal: MealKey): void {
  slotList(shownWeek(true)!, day, meal).length = 0;
  saveDiet();
  redrawWeek();
}

/** "🗑 清空本周": the shown week becomes empty at once, without a question. */
export function clearShownWeek(): void {
  diet().weeks[String(diet().weekOffset)] = emptyWeek();
  saveDiet();
  redrawWeek();
}

/** Previous (-1) or next (+1) week. No week record is created by looking at a week. */
export function stepWeek(delta: number): void {
  diet().weekOffset += delta;
  saveDiet();
  redrawWeek();
  renderRangeLine();
}

/**
 * Why a whole-week generation leaves meals out, or null when it fills both: a meal whose
 * filtered pool is empty keeps its slots instead of being emptied, and the parent is told why
 * (no catalogue, the manual filter, or the stage).
 */
export function generationNotice(
  emptyMeals: readonly MealKey[],
  recipesLoaded: boolean,
  filterActive: boolean,
): string | null {
  if (emptyMeals.length === 0) return null;
  if (!recipesLoaded) return '菜谱还没下载下来，生成不了整周：联网后再打开「食谱」页试试';
  const labels = emptyMeals.map((m) => MEAL_LABELS[m]).join('和');
  const why = filterActive ? `没有符合筛选条件的${labels}菜` : `该阶段暂无${labels}菜`;
  const fix = filterActive ? '，先「清除筛选」再生成' : '';
  if (emptyMeals.length === MEALS.length) return `${why}，本周食谱没有改动${fix}`;
  const filled = MEALS.filter((m) => !emptyMeals.includes(m)).map((m) => MEAL_LABELS[m]);
  return `已生成整周${filled.join('和')}；${why}，${labels}保持原样${fix}`;
}

/**
 * "⚡ 一键生成整周": replaces the shown week by a generated one. A meal without any dish to
 * pick keeps its slots, and a notice says why.
 */
export function generateShownWeek(random: () => number = Math.random): void {
  const pools = { breakfast: filteredPoolFor('breakfast'), dinner: filteredPoolFor('dinner') };
  const emptyMeals = MEALS.filter((m) => pools[m].length === 0);
  const notice = generationNotice(emptyMeals, recipesLoaded(), filterActive(manualFilter()));
  if (notice) showToast(notice);
  if (emptyMeals.length === MEALS.length) return;
  const meals = MEALS.filter((m) => !emptyMeals.includes(m));
  generateWeek(shownWeek(true)!, pools, recipeById, bonusFunction(), random, meals);
  saveDiet();
  redrawWeek();
}

/** "🔄 换一道" on a dish of the table. */
export function swapInShownWeek(day: number, meal: MealKey, id: string, random: () => number = Math.random): void {
  const week = shownWeek(true)!;
  if (swapDish(week, day, meal, id, filteredPoolFor(meal), recipeById, bonusFunction(), random) === null) return;
  saveDiet();
  redrawWeek();
}

// ---- today's meals and favourites -------------------------------------------------------------

const TODAY_EMPTY = '：今天还没安排，去「一键生成整周」或手动加入';

function stars(r: Recipe, now: number): TemplateResult {
  const given = todaysRating(r.id, now);
  return html`<span class="rate-stars" role="group" aria-label="评分">
    ${[1, 2, 3, 4, 5].map(
      (v) =>
        html`<button
          type="button"
          class="rate-star ${v <= given ? 'lit' : ''}"
          data-rate=${v}
          data-rate-dish=${r.id}
          aria-label="${v} 星"
          aria-pressed=${v === given ? 'true' : 'false'}
        >
          ${v <= given ? '★' : '☆'}
        </button>`,
    )}
  </span>`;
}

/**
 * Today's dishes with their star ratings. The card always reads the current calendar week
 * (offset 0), whatever week the table shows: the ratings are keyed by today's date, so the
 * dishes they rate must be today's.
 */
export function renderTodayMeals(now: number = Date.now()): void {
  const box = document.getElementById('todayMeals');
  if (!box) return;
  const week = weekAt(0, false);
  const day = weekdayIndex(now);
  render(
    html`${MEALS.map((meal) => {
      const ids = slotIds(week, day, meal);
      if (ids.length === 0) return html`<div class="today-meal muted">${MEAL_LABELS[meal]}${TODAY_EMPTY}</div>`;
      return html`<div class="today-meal">
        <div class="today-meal-title">${MEAL_LABELS[meal]}</div>
        ${knownDishes(ids).map(
          (r) => html`<div class="today-dish">${dishThumb(r)}${dishName(r)}${soupBadge(r)}${stars(r, now)}</div>`,
        )}
      </div>`;
    })}`,
    box,
  );
}

/** Stars for a dish of today's meals; redraws today's meals and the favourites. */
export function rateDish(id: string, value: number, now: number = Date.now()): void {
  if (!Number.isInteger(value) || value < 1 || value > 5) return;
  rateToday(id, value, now);
  renderTodayMeals(now);
  renderFavourites();
}

export const FAVOURITES_SHOWN = 10;

/**
 * The favourites: catalogue dishes with at least one rated day, by average then by number of
 * rated days, both descending (ties keep catalogue order); the first ten.
 */
export function favourites(
  recipes: readonly Recipe[],
  stats: ReadonlyMap<string, RatingStats>,
): Array<{ recipe: Recipe; stats: RatingStats }> {
  const seen = new Set<string>();
  const rated: Array<{ recipe: Recipe; stats: RatingStats }> = [];
  for (const recipe of recipes) {
    const s = stats.get(recipe.id);
    if (!s || s.count === 0 || seen.has(recipe.id)) continue;
    seen.add(recipe.id);
    rated.push({ recipe, stats: s });
  }
  rated.sort((a, b) => b.stats.average - a.stats.average || b.stats.count - a.stats.count);
  return rated.slice(0, FAVOURITES_SHOWN);
}

export function renderFavourites(): void {
  const box = document.getElementById('favBox');
  if (!box) return;
  const top = favourites(recipeList(), allRatingStats());
  if (top.length === 0) {
    render(html`<p class="empty-text">还没有评分记录，去「今日餐食」给孩子打分吧</p>`, box);
    return;
  }
  render(
    html`<ol class="fav-list">
      ${top.map(
        ({ recipe, stats }) =>
          html`<li class="fav-row">
            ${dishName(recipe)}
            <span class="fav-stars">${starString(stats.average)}</span>
            <span class="fav-count">${stats.count}次</span>
          </li>`,
      )}
    </ol>`,
    box,
  );
}
