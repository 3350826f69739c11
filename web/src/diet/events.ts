/**
 * The diet tab's one click dispatcher and the moments other diet views join in.
 *
 * Click targets are tried in the fixed order of `CLICK_ORDER`; the first target whose
 * selector matches the clicked element (or one of its ancestors inside the panel) handles the
 * click. A handler may return false to pass the click on to the next target (for instance a
 * modal's dimmed layer, which only counts when the click lands on the layer itself). Targets
 * whose name is not in the order are tried last, in the order they were registered.
 */
import { currentTab } from '../core/shell';
import { createMoments } from '../core/hooks';

export const CLICK_ORDER = [
  // Modals lie over the panel, so their own controls come first.
  'modalClose',
  'modalBackdrop',
  'ingredient',
  'dishBack',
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
  'weekClear',
  'rate',
  // A dish name anywhere opens its detail.
  'dish',
] as const;

export type ClickTargetName = (typeof CLICK_ORDER)[number];

export type ClickHandler = (el: HTMLElement, ev: MouseEvent) => void | false;

interface Target {
  rank: number;
  seq: number;
  selector: string;
  handle: ClickHandler;
}

const targets: Target[] = [];
let registered = 0;

/** Registers a click target of the diet tab: a selector and what a click on it does. */
export function onDietClick(name: ClickTargetName | string, selector: string, handle: ClickHandler): void {
  const at = (CLICK_ORDER as readonly string[]).indexOf(name);
  targets.push({ rank: at < 0 ? CLICK_ORDER.length : at, seq: registered++, selector, handle });
  targets.sort((a, b) => a.rank - b.rank || a.seq - b.seq);
}

/** Handles one click on the panel: the first matching target in order. */
export function dispatchDietClick(panel: HTMLElement, ev: MouseEvent): void {
  if (currentTab() !== 'check') return;
  const origin = ev.target instanceof Element ? ev.target : null;
  if (!origin) return;
  for (const t of targets) {
    const el = origin.closest<HTMLElement>(t.selector);
    if (!el || !panel.contains(el)) continue;
    if (t.handle(el, ev) !== false) return;
  }
}

let installed = false;

/** Installs the dispatcher on the diet panel; once. */
export function installDietDispatcher(): void {
  const panel = document.getElementById('tab-check');
  if (installed || !panel) return;
  installed = true;
  panel.addEventListener('click', (ev) => dispatchDietClick(panel, ev));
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
