/**
 * The on-demand panel ("🤖 智能荐菜"): the parent ticks what they want and which main
 * ingredient classes the child does not eat, types allergy or dislike words, and gets the
 * dishes of both meals ranked with a match percentage and a reason, twelve at a time.
 * Its state lasts for the run and is not saved; only "加入本周" changes stored data.
 */
import { oneOf } from '../../core/guards';
import { html, render, type TemplateResult } from 'lit-html';
import { repeat } from 'lit-html/directives/repeat.js';
import { recipeList, recipesLoaded, type Recipe } from '../catalogue/catalogue';
import { RECIPES_NOT_DOWNLOADED } from '../catalogue/emptyTexts';
import { addToWeekButton, allergyChip, dishName, dishThumb, lovedChip, soupBadge, tagChips } from '../menu/dishView';
import { dishPool, FACET_GROUPS, MAIN_CLASSES } from '../engine/engine';
import { onDietClick, onDietMoment } from '../events';
import { bonusFunction, currentBodyType, currentStage } from '../engine/live';
import { advanceShuffle } from './manual';
import { allRatingStats } from '../menu/ratings';
import { isMealKey, MEALS } from '../record';
import {
  batchOf,
  rankOnDemand,
  scoreDish,
  WANT_GROUPS,
  type DishFacts,
  type ScoredDish,
  type WantGroup,
} from '../engine/onDemandScore';
import './onDemand.css';

interface PanelState {
  /** Wanted values per group, in the order they were chosen. */
  wanted: Record<WantGroup, string[]>;
  /** Excluded main ingredient classes, in the order they were chosen. */
  excluded: string[];
  avoidText: string;
  batch: number;
}

const state: PanelState = { wanted: { 功效: [], 主材: [], 形式: [] }, excluded: [], avoidText: '', batch: 0 };

const isWantGroup = oneOf(WANT_GROUPS.map((g) => g.group));
const vocabulary = (group: WantGroup): readonly string[] => FACET_GROUPS.find((g) => g.name === group)!.values;

/** Adds a value to a list or takes it out again. */
function toggle(list: string[], value: string): void {
  const at = list.indexOf(value);
  if (at >= 0) list.splice(at, 1);
  else list.push(value);
}

/** The pool of the last catalogue and stage asked for; a new catalogue is a new list object. */
let poolMemo: { recipes: readonly Recipe[]; stage: string; pool: readonly Recipe[] } | null = null;

/**
 * The panel's pool: every dish of either meal's dish pool at the chosen stage (breakfast
 * dishes for every stage, main-meal dishes listing it, never side dishes), in catalogue order.
 * The manual filter does not apply here.
 */
export function onDemandPool(
  recipes: readonly Recipe[] = recipeList(),
  stage: string = currentStage(),
): readonly Recipe[] {
  if (poolMemo?.recipes !== recipes || poolMemo.stage !== stage) {
    const offered = new Set<Recipe>(MEALS.flatMap((meal) => dishPool(recipes, meal, stage)));
    poolMemo = { recipes, stage, pool: recipes.filter((r) => offered.has(r)) };
  }
  return poolMemo.pool;
}

/** The engine's facts of this moment: body-type bonus, average ratings, body type. */
function currentFacts(): DishFacts {
  const stats = allRatingStats();
  return { bonus: bonusFunction(), average: (r) => stats.get(r.id)?.average ?? 0, bodyType: currentBodyType() };
}

export function renderOnDemandChips(): void {
  const need = document.getElementById('odNeed');
  if (need) {
    render(
      html`${WANT_GROUPS.map(
        ({ group }) =>
          html`<div class="od-row">
            <span class="od-group">${group}</span>
            ${vocabulary(group).map((v) => {
              const on = state.wanted[group].includes(v);
              return html`<button
                type="button"
                class="od-chip od-need ${on ? 'on' : ''}"
                data-od-need=${group}
                data-value=${v}
                aria-pressed=${on ? 'true' : 'false'}
              >
                ${v}
              </button>`;
            })}
          </div>`,
      )}`,
      need,
    );
  }
  const exclude = document.getElementById('odExclude');
  if (exclude) {
    render(
      html`${MAIN_CLASSES.map((v) => {
        const on = state.excluded.includes(v);
        return html`<button
          type="button"
          class="od-chip od-ex ${on ? 'on' : ''}"
          data-od-ex=${v}
          aria-pressed=${on ? 'true' : 'false'}
        >
          不含${v}
        </button>`;
      })}`,
      exclude,
    );
  }
}

/** One result. The list is keyed by dish, so a thumbnail hidden after a failed load stays with its dish. */
function resultItem(s: ScoredDish): TemplateResult {
  const r = s.dish;
  return html`<li class="rec-item od-item">
    ${dishThumb(r)}
    <div class="rec-main">
      <div class="rec-line">
        ${dishName(r)}${soupBadge(r)}<span class="od-match">匹配度 ${s.percent}%</span
        >${addToWeekButton(r, isMealKey(r.meal) ? r.meal : 'breakfast')}
      </div>
      <div class="dish-tags">${tagChips(r)}${allergyChip(r)}${lovedChip(s.average)}</div>
      <div class="od-reason">💡 ${s.reason}</div>
    </div>
  </li>`;
}

export function renderOnDemandResults(): void {
  const box = document.getElementById('odResult');
  if (!box) return;
  const facts = currentFacts();
  const ranked = rankOnDemand(onDemandPool(), state, facts);
  if (ranked.length === 0) {
    const why = recipesLoaded() ? '没有符合条件的菜，试着放宽需求或排除' : RECIPES_NOT_DOWNLOADED;
    render(html`<p class="empty-text">${why}</p>`, box);
    return;
  }
  const batch = batchOf(ranked, state.batch);
  render(
    html`<div class="od-head">第 ${batch.number} / ${batch.count} 批 · 共 ${ranked.length} 道匹配</div>
      <ul class="rec-list od-list">
        ${repeat(
          batch.items,
          (r) => r.id,
          (r) => resultItem(scoreDish(r, state, facts)),
        )}
      </ul>`,
    box,
  );
}

/** The panel is hidden until "🤖 智能荐菜" is chosen; what it shows is drawn when it is seen. */
const panelShown = (): boolean => document.getElementById('rcpAuto')?.hidden === false;
let chipsStale = true;

/**
 * Opening the tab or changing the stage: the first batch; chips and results drawn anew, or,
 * while the panel is hidden, when it is next shown.
 */
function restart(): void {
  state.batch = 0;
  if (!panelShown()) {
    chipsStale = true;
    return;
  }
  renderOnDemandChips();
  chipsStale = false;
  renderOnDemandResults();
}

/** The panel shown: chips left undrawn while it was hidden, and the results of this moment. */
function panelOpened(): void {
  if (chipsStale) renderOnDemandChips();
  chipsStale = false;
  renderOnDemandResults();
}

let installed = false;

/** Start-up: the panel's click targets, its input and the tab moments it follows; once. */
export function installOnDemand(): void {
  if (installed) return;
  installed = true;
  onDietClick('onDemandNeed', '[data-od-need]', (el) => {
    const group = el.dataset.odNeed;
    if (!isWantGroup(group) || !el.dataset.value) return;
    toggle(state.wanted[group], el.dataset.value);
    restart();
  });
  onDietClick('onDemandExclude', '[data-od-ex]', (el) => {
    if (!el.dataset.odEx) return;
    toggle(state.excluded, el.dataset.odEx);
    restart();
  });
  // "🔄 换一批" turns to the next batch and, like the manual panel's button, the next shuffle.
  onDietClick('onDemandMore', '#odBtn', () => {
    state.batch += 1;
    renderOnDemandResults();
    advanceShuffle();
  });
  document.getElementById('odKw')?.addEventListener('input', (ev) => {
    state.avoidText = (ev.target as HTMLInputElement).value;
    state.batch = 0;
    renderOnDemandResults();
  });
  onDietMoment('opened', restart);
  onDietMoment('stageChanged', restart);
  onDietMoment('autoPanelShown', panelOpened);
}
