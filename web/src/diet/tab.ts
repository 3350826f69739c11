/**
 * The diet tab ("食谱"): its opening order, its one click dispatcher's targets and its input
 * handlers. The cards, top to bottom: growth records, stage, ordering (manual and on-demand
 * panels), the week's menu, today's meals, favourites.
 */
import './diet.css';
import { subscribe } from '../core/hooks';
import { reloadedParts } from '../core/sync';
import { currentTab, TABS } from '../core/shell';
import { textConfig } from '../texts/config';
import { recipeById } from './catalogue/lookup';
import { ensureCatalogues } from './catalogue/snapshot';
import { isFacetGroup } from './engine/engine';
import { installDietDispatcher, onDietClick, onDietMoment, runDietMoment } from './events';
import {
  deleteHealthRecord,
  renderHealth,
  renderStageBar,
  renderStageGuide,
  resetHealthDate,
  saveHealthFromForm,
  setStage,
} from './growth/growthView';
import { currentStage, currentStageInfo } from './engine/live';
import {
  advanceShuffle,
  clearFacets,
  renderFilterChips,
  renderManualList,
  resetPages,
  setPage,
  setSearch,
  toggleFacet,
} from './ordering/manual';
import {
  addToWeek,
  clearShownWeek,
  clearSlot,
  generateShownWeek,
  rateDish,
  removeFromSlot,
  renderFavourites,
  renderRangeLine,
  renderTodayMeals,
  renderWeekTable,
  stepWeek,
  swapInShownWeek,
} from './menu/menu';
import { saveMenuImage } from './menu/menuImage';
import { holdGuideOverrides } from './details/guides';
import { installDetails } from './details/details';
import { installShopping } from './menu/shoppingView';
import { installOnDemand } from './ordering/onDemand';
import { diet, isMealKey, shownWeek, type MealKey } from './record';

/** Day and meal carried by a week-table button, or null when they do not read. */
function slotOf(el: HTMLElement): { day: number; meal: MealKey } | null {
  const day = Number(el.dataset.day);
  const meal = el.dataset.meal;
  if (!Number.isInteger(day) || day < 0 || day > 6 || !isMealKey(meal)) return null;
  return { day, meal };
}

/** Draws every view of the tab from the current data, in the tab's opening order. */
export function renderDietTab(): void {
  diet();
  resetHealthDate();
  renderHealth();
  renderStageBar();
  renderStageGuide();
  runDietMoment('stageRendered');
  renderManualList();
  renderWeekTable();
  renderRangeLine();
  renderTodayMeals();
  renderFavourites();
  renderFilterChips();
  runDietMoment('opened');
}

/**
 * Opening the tab: when no recipe list is in memory yet, it is fetched first and the tab is
 * drawn when that ends, whatever the result; otherwise the tab is drawn at once. Catalogues
 * that neither the service nor the cache delivered come from the snapshot shipped with the
 * app; when a download replaces that later, the tab is drawn again.
 */
export async function openDietTab(): Promise<void> {
  await ensureCatalogues(() => {
    if (currentTab() === TABS.recipes) renderDietTab();
  });
  renderDietTab();
}

function chooseStage(key: string): void {
  if (!setStage(key)) return;
  renderStageBar();
  renderStageGuide();
  runDietMoment('stageRendered');
  resetPages();
  renderManualList();
  renderFilterChips();
  runDietMoment('stageChanged');
}

/** Shows the manual or the on-demand panel; the choice lasts for the run. */
function showPanel(which: string): void {
  if (which !== 'manual' && which !== 'auto') return;
  for (const btn of document.querySelectorAll<HTMLElement>('#recCard [data-rcptab]')) {
    btn.classList.toggle('active', btn.dataset.rcptab === which);
    btn.setAttribute('aria-pressed', String(btn.dataset.rcptab === which));
  }
  const manual = document.getElementById('rcpManual');
  const auto = document.getElementById('rcpAuto');
  if (manual) manual.hidden = which !== 'manual';
  if (auto) auto.hidden = which !== 'auto';
  if (which === 'auto') runDietMoment('autoPanelShown');
}

function registerClickTargets(): void {
  onDietClick('healthSave', '#hSave', () => {
    if (!saveHealthFromForm()) return;
    renderHealth();
    renderManualList();
  });
  onDietClick('healthDelete', '[data-hdel]', (el) => {
    if (!deleteHealthRecord(el.dataset.hdel ?? '')) return;
    renderHealth();
    renderManualList();
  });
  onDietClick('stage', '[data-stage]', (el) => chooseStage(el.dataset.stage ?? ''));
  onDietClick('autoGenerate', '#autoBtn', () => generateShownWeek());
  onDietClick('panelSwitch', '[data-rcptab]', (el) => showPanel(el.dataset.rcptab ?? ''));
  onDietClick('facet', '[data-facet]', (el) => {
    const group = el.dataset.facet;
    if (isFacetGroup(group) && el.dataset.value) toggleFacet(group, el.dataset.value);
  });
  onDietClick('facetClear', '#rcpFilterClear', () => clearFacets());
  onDietClick('page', '[data-page-meal]', (el) => {
    const meal = el.dataset.pageMeal;
    const page = Number(el.dataset.page);
    if (isMealKey(meal) && Number.isInteger(page) && !(el as HTMLButtonElement).disabled) setPage(meal, page);
  });
  onDietClick('shuffle', '[data-shuffle]', (el) => {
    const meal = el.dataset.shuffle;
    if (isMealKey(meal)) advanceShuffle(meal);
  });
  onDietClick('addToWeek', '[data-add]', (el) => {
    const meal = el.dataset.meal;
    if (el.dataset.add) addToWeek(el.dataset.add, isMealKey(meal) ? meal : 'breakfast');
  });
  onDietClick('swap', '[data-swap]', (el) => {
    const at = slotOf(el);
    if (at && el.dataset.swap) swapInShownWeek(at.day, at.meal, el.dataset.swap);
  });
  onDietClick('remove', '[data-remove]', (el) => {
    const at = slotOf(el);
    if (at && el.dataset.remove) removeFromSlot(at.day, at.meal, el.dataset.remove);
  });
  onDietClick('clearCell', '[data-clear-cell]', (el) => {
    const at = slotOf(el);
    if (at) clearSlot(at.day, at.meal);
  });
  onDietClick('weekPrev', '#weekPrev', () => stepWeek(-1));
  onDietClick('weekNext', '#weekNext', () => stepWeek(1));
  onDietClick('weekImage', '#weekImgBtn', () =>
    saveMenuImage(shownWeek(false), currentStage(), currentStageInfo(), recipeById),
  );
  onDietClick('weekClear', '#weekClearBtn', () => clearShownWeek());
  onDietClick('rate', '[data-rate]', (el) => {
    if (el.dataset.rateDish) rateDish(el.dataset.rateDish, Number(el.dataset.rate));
  });
}

function installInputs(): void {
  document
    .getElementById('recSearch')
    ?.addEventListener('input', (ev) => setSearch((ev.target as HTMLInputElement).value));
  document.getElementById('mealSel')?.addEventListener('change', () => renderManualList());
}

let installed = false;

/** Start-up: the diet tab's handlers. Drawing waits until the tab is opened. */
export function installDietTab(): void {
  if (installed) return;
  installed = true;
  registerClickTargets();
  installDietDispatcher();
  installInputs();
  // A bulk replacement (import, reset, cloud pull) brings a new diet record.
  subscribe('dataReplaced', () => {
    if (currentTab() === TABS.recipes) renderDietTab();
  });
  // Another window saved the diet record.
  subscribe('partsReloaded', () => {
    if (currentTab() === TABS.recipes && reloadedParts().includes('recipe')) renderDietTab();
  });
  // The service's guide and explanation, when its text configuration holds them.
  void holdGuideOverrides(textConfig());
  subscribe('textConfig', () => void holdGuideOverrides(textConfig()));
}

/** Loaded on the first entry to the tab: the tab's handlers and those of its detail and on-demand views. */
export function installTab(): void {
  installDietTab();
  installDetails();
  installShopping();
  installOnDemand();
}

/** Every entry to the tab. */
export const enterTab = openDietTab;

export { onDietClick, onDietMoment };
