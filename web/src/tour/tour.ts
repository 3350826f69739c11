/**
 * The feature tour: nine steps, each opening a tab, ringing one element with a spotlight and
 * explaining it in a card above the navigation bar (or the window's bottom edge when the bar
 * is a side column). Nothing of the tour is stored.
 */
import { subscribe } from '../core/hooks';
import { switchTab, tabEntered } from '../core/shell';
import { tourStep } from '../texts/tour';
import { offerInstallPrompt } from './install';
import { openModal, type ModalHandle } from '../core/modal';
import { TOUR_STEPS } from './steps';
import './tour.css';

/** Room kept between the card, the spotlight and the window's edges, in CSS pixels. */
const EDGE = 12;
/** The spotlight stands this far outside its target. */
const RING_GAP = 6;
/** A target closer than this to the top or bottom of the window is scrolled to the centre. */
const SCROLL_MARGIN = 8;
/** The card's widest, in CSS pixels. */
const CARD_WIDTH = 440;
/** The longest wait for a tab's code before a step is shown anyway. */
const TAB_WAIT_MS = 4000;

interface TourState {
  active: boolean;
  index: number;
  /** Counts the steps asked for, so that a step overtaken by a newer one stops. */
  seq: number;
  /** The element that had the focus before the tour, given it back afterwards. */
  returnFocus: HTMLElement | null;
  target: Element | null;
}

const state: TourState = { active: false, index: 0, seq: 0, returnFocus: null, target: null };

/** Whether the tour is showing, and its step (0-based); for the app's other views. */
export function tourStatus(): { active: boolean; index: number } {
  return { active: state.active, index: state.index };
}

// ---- elements ---------------------------------------------------------------------------

function byId<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

/** Creates the tour's elements that the page lacks; run before each start. */
export function ensureTourElements(): void {
  if (!byId('tourMask')) {
    const mask = document.createElement('div');
    mask.id = 'tourMask';
    mask.className = 'tour-mask';
    mask.hidden = true;
    document.body.appendChild(mask);
  }
  if (!byId('tourSpotlight')) {
    const spot = document.createElement('div');
    spot.id = 'tourSpotlight';
    spot.className = 'tour-spotlight';
    spot.hidden = true;
    spot.setAttribute('aria-hidden', 'true');
    document.body.appendChild(spot);
  }
  if (!byId('tourOverlay')) {
    const card = document.createElement('div');
    card.id = 'tourOverlay';
    card.className = 'tour-card';
    card.hidden = true;
    card.tabIndex = -1;
    card.setAttribute('role', 'dialog');
    card.setAttribute('aria-modal', 'true');
    card.setAttribute('aria-labelledby', 'tourTitle');
    card.setAttribute('aria-describedby', 'tourText');
    card.innerHTML = `
      <div class="tour-head">
        <span class="tour-emoji" id="tourEmoji" aria-hidden="true"></span>
        <h2 class="tour-title" id="tourTitle"></h2>
        <span class="tour-count" id="tourCount"></span>
      </div>
      <div class="tour-text" id="tourText"></div>
      <div class="tour-dots" id="tourDots" role="group" aria-label="引导步骤"></div>
      <div class="tour-actions">
        <button type="button" class="tour-btn" id="tourSkip">跳过</button>
        <button type="button" class="tour-btn tour-btn-primary" id="tourNext">下一步</button>
      </div>
      <p class="tour-live" id="tourLive" aria-live="polite"></p>`;
    document.body.appendChild(card);
  }
  const card = byId('tourOverlay')!;
  if (card.dataset.bound) return;
  card.dataset.bound = '1';
  card.addEventListener('click', (ev) => {
    const el = ev.target instanceof Element ? ev.target : null;
    if (!el) return;
    if (el.closest('#tourNext')) forward();
    else if (el.closest('#tourSkip')) finishTour();
    else {
      const dot = el.closest<HTMLElement>('[data-tour-dot]');
      if (dot) showStep(Number(dot.dataset.tourDot));
    }
  });
}

function hideAll(): void {
  for (const id of ['tourOverlay', 'tourMask', 'tourSpotlight']) {
    const el = byId(id);
    if (el) el.hidden = true;
  }
  byId('tourOverlay')?.classList.remove('show');
}

// ---- starting, stepping, finishing ------------------------------------------------------

let listening = false;
let dialog: ModalHandle | null = null;
let layoutWatch: ResizeObserver | null = null;

function listen(on: boolean): void {
  if (on === listening) return;
  listening = on;
  if (on) {
    document.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', onViewportChange);
    window.addEventListener('scroll', onViewportChange, true);
    // A target that slides into place (the active navigation button rises) is ringed where it ends.
    document.addEventListener('transitionend', onTransitionEnd, true);
    // A tab that draws more after its entry (pictures, late data) moves the target.
    if (typeof ResizeObserver === 'function') {
      layoutWatch ??= new ResizeObserver(onViewportChange);
      layoutWatch.observe(document.body);
      const nav = byId('bottomNav');
      if (nav) layoutWatch.observe(nav);
    }
  } else {
    document.removeEventListener('keydown', onKey, true);
    window.removeEventListener('resize', onViewportChange);
    window.removeEventListener('scroll', onViewportChange, true);
    document.removeEventListener('transitionend', onTransitionEnd, true);
    layoutWatch?.disconnect();
  }
}

/**
 * Starts the tour at step 1 (again from step 1 when it is already showing). Called when the
 * first-run guide is completed and by "功能引导" in settings.
 */
export function startTour(): void {
  ensureTourElements();
  if (!state.active) {
    const active = document.activeElement;
    state.returnFocus = active instanceof HTMLElement && active !== document.body ? active : null;
  }
  hideAll();
  state.active = true;
  listen(true);
  const card = byId('tourOverlay')!;
  // Escape, Back and Tab follow the rules of every dialog of the app; the card takes the
  // focus once its first step is drawn.
  if (!dialog?.isOpen) dialog = openModal(card, { onClose: () => endTour(), opener: null, initialFocus: card });
  showStep(0);
}
/** Shows step `index` (0-based): its tab, then, once the tab is drawn, the card and the spotlight. */
export function showStep(index: number): void {
  if (!state.active || !Number.isInteger(index) || index < 0 || index >= TOUR_STEPS.length) return;
  const step = TOUR_STEPS[index]!;
  state.index = index;
  const seq = ++state.seq;
  switchTab(step.tab);
  void whenDrawn(step.tab).then(() =>
    requestAnimationFrame(() => {
      if (!state.active || seq !== state.seq) return;
      drawStep(index);
    }),
  );
}

/** Settles when the tab's code has drawn it, or after the longest wait. */
function whenDrawn(tab: (typeof TOUR_STEPS)[number]['tab']): Promise<void> {
  return Promise.race([
    tabEntered(tab).catch(() => undefined),
    new Promise<void>((resolve) => setTimeout(resolve, TAB_WAIT_MS)),
  ]);
}

function forward(): void {
  if (!state.active) return;
  if (state.index >= TOUR_STEPS.length - 1) finishTour();
  else showStep(state.index + 1);
}

/** Ends the tour (finished or skipped): everything hidden, the focus given back, the install prompt offered. */
export function finishTour(): void {
  if (dialog?.isOpen) dialog.close();
  else endTour();
}

function endTour(): void {
  if (!state.active) return;
  state.active = false;
  state.seq++;
  state.target = null;
  listen(false);
  hideAll();
  const back = focusTarget(state.returnFocus);
  state.returnFocus = null;
  if (!offerInstallPrompt(back)) back?.focus({ preventScroll: true });
}
/** The element to give the focus back to: the one focused before, else a control of the tab shown. */
function focusTarget(before: HTMLElement | null): HTMLElement | null {
  if (before?.isConnected && before.getClientRects().length > 0) return before;
  const panel = document.querySelector('.tab-panel.active');
  const candidates = panel?.querySelectorAll<HTMLElement>('button, [href], input, select, textarea') ?? [];
  for (const el of candidates) if (!(el as HTMLButtonElement).disabled && el.getClientRects().length > 0) return el;
  return document.querySelector<HTMLElement>('#bottomNav .nav-btn.active');
}

// ---- drawing a step ---------------------------------------------------------------------

/** Every step's title and text as the text set has them now (read when a step is shown). */
const texts = () => TOUR_STEPS.map((_, i) => tourStep(i));

function drawStep(index: number): void {
  const step = TOUR_STEPS[index]!;
  const all = texts();
  const { title, html } = all[index]!;
  const card = byId('tourOverlay');
  if (!card) return;
  const last = index === TOUR_STEPS.length - 1;
  byId('tourEmoji')!.textContent = step.emoji;
  byId('tourTitle')!.textContent = title;
  byId('tourText')!.innerHTML = html;
  byId('tourCount')!.textContent = `${index + 1}/${TOUR_STEPS.length}`;
  renderDots(index, all);
  byId('tourNext')!.textContent = last ? '完成' : '下一步';
  byId('tourLive')!.textContent = `第 ${index + 1} 步，共 ${TOUR_STEPS.length} 步：${title}`;

  const wasHidden = card.hidden;
  card.hidden = false;
  positionCard();
  if (wasHidden) requestAnimationFrame(() => card.classList.add('show'));
  else card.classList.add('show');

  state.target = document.querySelector(step.target);
  placeSpotlight(state.target);

  // The focus stays where the user left it inside the card (a dot, "下一步"); otherwise the
  // card takes it, so that a screen reader reads the step's title.
  const active = document.activeElement;
  if (!(active instanceof Node && card.contains(active)) || active === card) card.focus({ preventScroll: true });
  else if (active instanceof HTMLElement && active.hidden) card.focus({ preventScroll: true });
}

function renderDots(index: number, all: readonly { title: string }[]): void {
  const box = byId('tourDots');
  if (!box) return;
  const focusedDot = (document.activeElement as HTMLElement | null)?.dataset?.tourDot;
  box.replaceChildren(
    ...all.map((entry, i) => {
      const dot = document.createElement('button');
      dot.type = 'button';
      dot.className = 'tour-dot' + (i === index ? ' current' : i < index ? ' done' : '');
      dot.dataset.tourDot = String(i);
      const label = `第 ${i + 1} 步：${entry.title}`;
      dot.title = label;
      dot.setAttribute('aria-label', label);
      if (i === index) dot.setAttribute('aria-current', 'step');
      return dot;
    }),
  );
  if (focusedDot !== undefined) box.querySelector<HTMLElement>(`[data-tour-dot="${focusedDot}"]`)?.focus();
}

// ---- placing the card and the spotlight -------------------------------------------------

/** How far the card's bottom edge stands above the window's bottom edge. */
export function cardBottomOffset(): number {
  const nav = byId('bottomNav');
  let offset = EDGE;
  if (nav && nav.getClientRects().length > 0) {
    const r = nav.getBoundingClientRect();
    // A bar whose top edge lies in the lower 40% of the window is the bottom bar.
    // What counts is how far the bar reaches up from the window's bottom edge.
    if (r.top > window.innerHeight * 0.6) offset += Math.max(0, window.innerHeight - r.top);
  }
  return offset;
}

/** Centres the card horizontally with its bottom edge above the navigation bar or the window edge. */
export function positionCard(): void {
  const card = byId('tourOverlay');
  if (!card || card.hidden) return;
  const z = pageZoom();
  card.style.width = `${Math.min(CARD_WIDTH, (window.innerWidth - 2 * EDGE) / z)}px`;
  card.style.maxHeight = `${(window.innerHeight - 2 * EDGE) / z}px`;
  setCardEdge('bottom', cardBottomOffset());
}

/**
 * The zoom of the whole page (large-text mode). Boxes are measured in window pixels, while
 * lengths set on an element of the zoomed page are enlarged by it.
 */
function pageZoom(): number {
  const z = parseFloat(getComputedStyle(document.documentElement).zoom);
  return Number.isFinite(z) && z > 0 ? z : 1;
}

/** Where the card rests, in window pixels: its distance from the bottom or the top edge. */
let cardEdge: { side: 'top' | 'bottom'; px: number } = { side: 'bottom', px: EDGE };

function setCardEdge(side: 'top' | 'bottom', px: number): void {
  const card = byId('tourOverlay');
  if (!card) return;
  cardEdge = { side, px };
  const z = pageZoom();
  card.style.top = side === 'top' ? `${px / z}px` : '';
  card.style.bottom = side === 'bottom' ? `${px / z}px` : '';
}

/** True when the element sits in a fixed or sticky box that does not move with the page. */
function staysInPlace(el: Element): boolean {
  for (let n: Element | null = el; n && n !== document.documentElement; n = n.parentElement) {
    const pos = getComputedStyle(n).position;
    if (pos === 'fixed' || pos === 'sticky') return true;
  }
  return false;
}

interface Box {
  top: number;
  left: number;
  right: number;
  bottom: number;
}

const ringBox = (r: DOMRect): Box => ({
  top: r.top - RING_GAP,
  left: r.left - RING_GAP,
  right: r.right + RING_GAP,
  bottom: r.bottom + RING_GAP,
});

/** The card's box where it rests (its entry animation and centring shift left out). */
function cardBox(card: HTMLElement): Box {
  const r = card.getBoundingClientRect();
  const left = (window.innerWidth - r.width) / 2;
  const top = cardEdge.side === 'top' ? cardEdge.px : window.innerHeight - cardEdge.px - r.height;
  return { top, bottom: top + r.height, left, right: left + r.width };
}

const overlaps = (a: Box, b: Box): boolean =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * Rings the target. A target near or beyond the top or bottom of the window is scrolled to the
 * centre first; one that would then lie under the card is scrolled into the room above the
 * card. A target that cannot be moved clear of the card (the end of the page) moves the card
 * to the other side of it. Without a target the step is shown without a spotlight.
 */
function placeSpotlight(target: Element | null, again = false): void {
  const spot = byId('tourSpotlight');
  if (!spot) return;
  if (!again) spot.hidden = true;
  if (!target?.isConnected) {
    spot.hidden = true;
    return;
  }
  let r = target.getBoundingClientRect();
  if (r.top < SCROLL_MARGIN || r.bottom > window.innerHeight - SCROLL_MARGIN) {
    target.scrollIntoView({ block: 'center', inline: 'nearest', behavior: 'instant' });
    r = target.getBoundingClientRect();
  }
  const card = byId('tourOverlay');
  if (card && !card.hidden && !staysInPlace(target)) {
    const c = cardBox(card);
    if (overlaps(ringBox(r), c)) {
      const header = byId('appHeader');
      const headerBottom = header && !header.contains(target) ? Math.max(0, header.getBoundingClientRect().bottom) : 0;
      const roomTop = headerBottom + EDGE;
      const roomBottom = c.top - EDGE;
      const ring = ringBox(r);
      const delta =
        ring.bottom - ring.top > roomBottom - roomTop
          ? ring.top - roomTop
          : (ring.top + ring.bottom) / 2 - (roomTop + roomBottom) / 2;
      window.scrollBy({ top: delta, behavior: 'instant' });
      r = target.getBoundingClientRect();
    }
  }
  keepCardClear(ringBox(r));
  requestAnimationFrame(() => {
    if (!target.isConnected || state.target !== target || !state.active) return;
    drawSpotlight(target);
  });
}

/** Moves the card above the ringed box when it would cover it where it stands. */
function keepCardClear(ring: Box): void {
  const card = byId('tourOverlay');
  if (!card || card.hidden) return;
  const c = cardBox(card);
  if (!overlaps(ring, c)) return;
  const above = ring.top - EDGE;
  if (above - (c.bottom - c.top) >= EDGE) {
    setCardEdge('bottom', window.innerHeight - above);
  } else if (ring.bottom + EDGE + (c.bottom - c.top) <= window.innerHeight - cardBottomOffset()) {
    setCardEdge('top', ring.bottom + EDGE);
  }
}

function drawSpotlight(target: Element): void {
  const spot = byId('tourSpotlight');
  if (!spot) return;
  const r = target.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) {
    spot.hidden = true;
    return;
  }
  const left = Math.max(0, r.left - RING_GAP);
  const top = Math.max(0, r.top - RING_GAP);
  const z = pageZoom();
  spot.style.left = `${left / z}px`;
  spot.style.top = `${top / z}px`;
  spot.style.width = `${(r.right + RING_GAP - left) / z}px`;
  spot.style.height = `${(r.bottom + RING_GAP - top) / z}px`;
  spot.hidden = false;
}

function onTransitionEnd(ev: Event): void {
  const moved = ev.target;
  if (moved instanceof Node && state.target && moved.contains(state.target)) onViewportChange();
}

let framePending = false;
let layoutMoved = false;

/**
 * A scroll keeps the ring on its target and the card clear of it. A change of the layout (the
 * window resized or turned, a tab drawing more after its entry) places everything again,
 * scrolling the target back into view when it went out of it.
 */
function onViewportChange(ev?: Event | ResizeObserverEntry[]): void {
  if (!state.active) return;
  if (!(ev instanceof Event && ev.type === 'scroll')) layoutMoved = true;
  if (framePending) return;
  framePending = true;
  requestAnimationFrame(() => {
    framePending = false;
    const relayout = layoutMoved;
    layoutMoved = false;
    if (!state.active || byId('tourOverlay')?.hidden) return;
    positionCard();
    const target = state.target;
    if (!target?.isConnected) return;
    if (relayout) placeSpotlight(target, true);
    else {
      keepCardClear(ringBox(target.getBoundingClientRect()));
      drawSpotlight(target);
    }
  });
}

// ---- keyboard -----------------------------------------------------------------------------

/** Arrow keys belong to the tour while the focus is in its card (or nowhere in particular). */
function arrowsForTour(el: Element | null, card: HTMLElement): boolean {
  return !el || el === document.body || card.contains(el);
}

/** The arrow keys step back and forth (Escape, Tab and Back are the dialog rules'). */
function onKey(ev: KeyboardEvent): void {
  const card = byId('tourOverlay');
  if (!state.active || !card || card.hidden) return;
  if (ev.defaultPrevented || ev.altKey || ev.ctrlKey || ev.metaKey) return;
  const active = document.activeElement;
  switch (ev.key) {
    case 'ArrowRight':
    case 'ArrowDown':
      if (!arrowsForTour(active, card)) return;
      ev.preventDefault();
      if (state.index < TOUR_STEPS.length - 1) showStep(state.index + 1);
      return;
    case 'ArrowLeft':
    case 'ArrowUp':
      if (!arrowsForTour(active, card)) return;
      ev.preventDefault();
      if (state.index > 0) showStep(state.index - 1);
      return;
  }
}

let prepared = false;

/** Before the first start: the tour's elements, and configured texts arriving mid-tour shown. */
export function prepareTourElements(): void {
  ensureTourElements();
  if (prepared) return;
  prepared = true;
  subscribe('textConfig', () => {
    if (state.active && !byId('tourOverlay')?.hidden) drawStep(state.index);
  });
}
