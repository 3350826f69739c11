/**
 * The diet tab's one click dispatcher (the core's, with the order of `CLICK_ORDER`) and the
 * moments other diet views join in.
 */
import { createClickDispatcher } from '../core/clicks';
import { createMoments } from '../core/hooks';
import { TABS } from '../core/shell';

export const CLICK_ORDER = [
  // Modals lie over the panel, so their own controls come first.
  'modalClose',
  'modalBackdrop',
  'ingredient',
  'dishBack',
  'shopTick',
  'shopCopy',
  'shopPrint',
  // Growth and stage cards.
  'healthSave',
  'healthDelete',
  'stage',
  'guideOpen',
  // Ordering card.
  'algoOpen',
  'autoGenerate',
  'panelSwitch',
  'facet',
  'facetClear',
  'page',
  'shuffle',
  'onDemandNeed',
  'onDemandExclude',
  'onDemandMore',
  'addToWeek',
  // Week, today's meals.
  'swap',
  'remove',
  'clearCell',
  'weekPrev',
  'weekNext',
  'weekImage',
  'weekShop',
  'weekClear',
  'rate',
  // A dish name anywhere opens its detail.
  'dish',
] as const;

export type ClickTargetName = (typeof CLICK_ORDER)[number];

export type { ClickHandler } from '../core/clicks';

const clicks = createClickDispatcher(TABS.recipes, CLICK_ORDER);

/** Registers a click target of the diet tab: a selector and what a click on it does. */
export const onDietClick = clicks.on;

/** Handles one click on the panel: the first matching target in order. */
export const dispatchDietClick = clicks.dispatch;

/** Installs the dispatcher on the diet panel; once. */
export function installDietDispatcher(): void {
  clicks.install();
}

/**
 * Moments of the diet tab that the detail and on-demand views join:
 * - "stageRendered": the stage bar and guide were drawn (tab opening, stage change);
 * - "opened": the tab finished drawing on opening;
 * - "stageChanged": the stage was changed and the manual panel redrawn;
 * - "autoPanelShown": the on-demand panel was switched to.
 */
export type DietMoment = 'stageRendered' | 'opened' | 'stageChanged' | 'autoPanelShown';

const moments = createMoments<DietMoment>();

export const onDietMoment = moments.on;
export const runDietMoment = moments.run;
