/**
 * What the parent reads rather than plans on the diet tab: the dish detail with its linked
 * ingredient lines, the ingredient view, the food nutrition lookup, and the dietary guide and
 * the explanation. The three modals (dish, guide, explanation) are dimmed full-window layers
 * that close with their "✕" or a click on the dimmed background.
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import {
  ingredientList,
  ingredientsLoaded,
  nutrientTable,
  nutrientsLoaded,
  recipeList,
  type Recipe,
} from '../catalogue/catalogue';
import { recipeById } from '../catalogue/lookup';
import { oneOf } from '../../core/guards';
import { openModal, type ModalHandle } from '../../core/modal';
import { onDietClick, onDietMoment } from '../events';
import { algoBody, guideBody, guidesReady } from './guides';
import { linkIndexFor, linkLine, type LinkIndex } from '../catalogue/linkIndex';
import { lookUpFoods } from '../catalogue/nutritionSearch';
import './details.css';

export const DIET_MODALS = ['dishModal', 'guideModal', 'algoModal', 'shopModal'] as const;
export type DietModal = (typeof DIET_MODALS)[number];
const isDietModal = oneOf(DIET_MODALS);

/** The dish whose detail was opened last in this run; the ingredient view's way back. */
let lastDishId: string | null = null;

/** The open modals: focus kept inside, Escape and Back close them, focus returns on closing. */
const handles = new Map<DietModal, ModalHandle>();

/** Shows a modal; one already open stays as it is (its content may have been redrawn). */
export function showModal(id: DietModal): void {
  const modal = document.getElementById(id);
  if (!modal || handles.get(id)?.isOpen) return;
  modal.hidden = false;
  const box = modal.querySelector<HTMLElement>('[role="dialog"]') ?? modal;
  handles.set(
    id,
    openModal(box, {
      initialFocus: modal.querySelector<HTMLElement>('.diet-modal-close'),
      onClose: () => {
        modal.hidden = true;
        handles.delete(id);
      },
    }),
  );
}

export function closeModal(id: DietModal): void {
  const handle = handles.get(id);
  if (handle) handle.close();
  else {
    const modal = document.getElementById(id);
    if (modal) modal.hidden = true;
  }
}

const blank = (v: string | undefined): boolean => !v || v.trim() === '';

/** Hides the nearest picture box of an image that failed to load. */
function hidePictureBox(ev: Event): void {
  const box = (ev.target as Element).closest<HTMLElement>('[data-pic-box]') ?? (ev.target as HTMLElement);
  box.hidden = true;
}

/** An ingredient line with every ingredient name turned into a link chip. */
function linkedLine(index: LinkIndex | null, line: string): TemplateResult {
  return html`${linkLine(index, line).map((piece) =>
    typeof piece === 'string'
      ? piece
      : html`<button type="button" class="ing-tag" data-ing=${piece.id}>${piece.text}</button>`,
  )}`;
}

function stepList(steps: readonly string[]): TemplateResult {
  return html`<ol class="dish-steps">
    ${
      steps.length === 0
        ? html`<li class="dish-step-empty">—</li>`
        : steps.map((s, i) => html`<li><span class="step-no">${i + 1}</span><span class="step-text">${s}</span></li>`)
    }
  </ol>`;
}

function plainLines(lines: readonly string[]): TemplateResult {
  return html`<ul class="dish-ings">
    ${lines.length === 0 ? html`<li>—</li>` : lines.map((l) => html`<li>${l}</li>`)}
  </ul>`;
}

/** The side dishes cooked together with a dish, in catalogue order. */
function sideDishesOf(id: string, list: readonly Recipe[] = recipeList()): Recipe[] {
  return list.filter((r) => r.isSide === true && r.partner === id);
}

function dishDetailTemplate(dish: Recipe, index: LinkIndex | null, sides: readonly Recipe[]): TemplateResult {
  const soup = dish.type === 'soup';
  return html`
    <div class="dish-head">
      <h3 class="dish-title">${dish.name}</h3>
      <span class="dish-badge ${soup ? 'badge-soup' : ''}">${soup ? '汤' : '菜'}</span>
      <span class="dish-badge">${dish.meal === 'breakfast' ? '早餐' : '正餐'}</span>
      ${dish.isSide === true ? html`<span class="dish-badge badge-side">配菜</span>` : nothing}
    </div>
    ${
      blank(dish.image)
        ? nothing
        : // Keyed by dish: a box hidden after a failed load must not carry over to the next dish.
          keyed(
            dish.id,
            html`<div class="dish-pic" data-pic-box>
              <img src=${dish.image!.trim()} alt=${dish.name} @error=${hidePictureBox} />
            </div>`,
          )
    }
    ${blank(dish.timeTag) ? nothing : html`<div class="dish-time">⏱ ${dish.timeTag!.trim()}</div>`}
    ${dish.tags.length === 0 ? nothing : html`<div class="dish-tags">${dish.tags.map((t) => html`<span class="dish-tag">${t}</span>`)}</div>`}
    ${dish.allergy.length === 0 ? nothing : html`<div class="dish-allergy">⚠ 过敏提示：${dish.allergy.join('、')}</div>`}
    <h4 class="dish-sec">🥬 配料</h4>
    <ul class="dish-ings">
      ${dish.ingredients.length === 0 ? html`<li>—</li>` : dish.ingredients.map((l) => html`<li>${linkedLine(index, l)}</li>`)}
    </ul>
    <h4 class="dish-sec">👩🍳 做法</h4>
    ${stepList(dish.steps)}
    ${
      blank(dish.tips)
        ? nothing
        : html`<h4 class="dish-sec">💡 小贴士</h4>
            <div class="dish-tips">${dish.tips}</div>`
    }
    ${sides.map(
      (side) =>
        html`<div class="dish-side">
          <h4 class="dish-sec">🥣 ${side.name}（同时做）</h4>
          ${plainLines(side.ingredients)} ${stepList(side.steps)}
        </div>`,
    )}
  `;
}

/** The link index of the ingredient list in memory; none before one has been loaded. */
const currentLinkIndex = (): LinkIndex | null => (ingredientsLoaded() ? linkIndexFor(ingredientList()) : null);

/**
 * Opens the detail of a dish and remembers it as the last opened dish, also when the dish is
 * not in the catalogue (then nothing is shown).
 */
export function openDishDetail(id: string): void {
  lastDishId = id;
  const dish = recipeById(id);
  const body = document.getElementById('dishBody');
  if (!dish || !body) return;
  render(dishDetailTemplate(dish, currentLinkIndex(), sideDishesOf(dish.id)), body);
  body.scrollTop = 0;
  showModal('dishModal');
}

/** Label and value of the ingredient view's rows; rows with an empty value are left out. */
function ingredientRows(ing: {
  suitable?: string;
  unsuitable?: string;
  nutrition?: string;
  select?: string;
  store?: string;
}): Array<[string, string]> {
  const rows: Array<[string, string | undefined]> = [
    ['适用者', ing.suitable],
    ['不适用者', ing.unsuitable],
    ['营养功效', ing.nutrition],
    ['选购贮存', [ing.select, ing.store].filter((v) => v && v.trim() !== '').join('\n')],
  ];
  return rows.filter((r): r is [string, string] => !blank(r[1]));
}

/** Shows an ingredient's entry in the dish modal; an unknown id does nothing. */
export function openIngredient(id: string): void {
  const ing = ingredientList().find((g) => g.id === id);
  const body = document.getElementById('dishBody');
  if (!ing || !body) return;
  const aliases = (ing.alias ?? []).filter((a) => a !== '');
  render(
    html`
      ${lastDishId === null ? nothing : html`<button type="button" class="btn dish-back" data-dish-back>← 返回菜谱</button>`}
      <div class="dish-head">
        <h3 class="dish-title">${ing.name}</h3>
        <span class="dish-badge badge-ing">食材</span>
      </div>
      ${
        aliases.length === 0
          ? nothing
          : html`<div class="dish-tags ing-aliases">
              <span class="dish-tag">别名：</span>${aliases.map((a) => html`<span class="dish-tag">${a}</span>`)}
            </div>`
      }
      ${ingredientRows(ing).map(
        ([label, value]) =>
          html`<div class="ing-row">
            <div class="ing-label">${label}</div>
            <div class="ing-value">${value}</div>
          </div>`,
      )}
    `,
    body,
  );
  body.scrollTop = 0;
  showModal('dishModal');
}

/** "← 返回菜谱": the detail of the dish opened last. */
export function backToDish(): void {
  if (lastDishId !== null) openDishDetail(lastDishId);
}

// ---- food nutrition lookup -------------------------------------------------------------

let foodQuery = '';

/** Remembers the text of `foodQuery` (it lasts for the run) and shows its result. */
export function setFoodQuery(text: string): void {
  foodQuery = text;
  renderFoodNutrition();
}

export function renderFoodNutrition(): void {
  const box = document.getElementById('foodNutri');
  if (!box) return;
  const input = document.getElementById('foodQuery') as HTMLInputElement | null;
  if (input && input.value !== foodQuery) input.value = foodQuery;
  const result = lookUpFoods(nutrientsLoaded() ? nutrientTable() : null, foodQuery);
  render(
    result.kind === 'foods'
      ? html`<div class="food-list">
          ${result.foods.map(
            (f) =>
              html`<div class="food-card">
                <div class="food-name">${f.name}</div>
                <div class="food-values">
                  <span>🔥 ${f.kcal} kcal</span><span>🥩 蛋白 ${f.protein} g</span><span>🧈 脂肪 ${f.fat} g</span
                  ><span>🍚 碳水 ${f.carbs} g</span>
                </div>
                ${f.src === null ? nothing : html`<div class="food-src">来源：${f.src}</div>`}
              </div>`,
          )}
        </div>`
      : html`<div class="food-note ${result.kind === 'none' ? 'food-none' : ''}">${result.text}</div>`,
    box,
  );
}

// ---- guide and explanation ---------------------------------------------------------------

/** Fills a guide modal's body (override or built-in content) and shows the modal. */
function openGuideModal(modal: 'guideModal' | 'algoModal', bodyId: string, content: () => TemplateResult): void {
  const body = document.getElementById(bodyId);
  if (!body) return;
  render(content(), body);
  body.scrollTop = 0;
  showModal(modal);
}

// An override from the service is shown once it has been made safe (the sanitiser loads with it).
export const openGuide = (): void =>
  void guidesReady().then(() => openGuideModal('guideModal', 'guideBody', guideBody));
export const openExplanation = (): void =>
  void guidesReady().then(() => openGuideModal('algoModal', 'algoBody', algoBody));

// ---- start-up -------------------------------------------------------------------------------

let installed = false;

/**
 * Start-up: the detail targets of the diet tab's click dispatcher, the food search box and the
 * food result following the stage card; once.
 */
export function installDetails(): void {
  if (installed) return;
  installed = true;
  onDietClick('modalClose', '.diet-modal-close', (el) => {
    const modal = el.closest('.diet-modal');
    if (modal && isDietModal(modal.id)) closeModal(modal.id);
  });
  // Only a click on the dimmed layer itself closes; clicks inside the box pass on.
  onDietClick('modalBackdrop', '.diet-modal', (el, ev) => {
    if (ev.target !== el || !isDietModal(el.id)) return false;
    closeModal(el.id);
    return undefined;
  });
  onDietClick('ingredient', '[data-ing]', (el) => openIngredient(el.dataset.ing ?? ''));
  onDietClick('dishBack', '[data-dish-back]', () => backToDish());
  onDietClick('guideOpen', '#guideBtn', () => openGuide());
  onDietClick('algoOpen', '#algoBtn', () => openExplanation());
  onDietClick('dish', '[data-dish]', (el) => openDishDetail(el.dataset.dish ?? ''));
  onDietMoment('stageRendered', renderFoodNutrition);
  document
    .getElementById('foodQuery')
    ?.addEventListener('input', (ev) => setFoodQuery((ev.target as HTMLInputElement).value));
}
