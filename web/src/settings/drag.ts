/**
 * Reordering the schedule rows by dragging their handle "☰", with mouse, touch or pen.
 *
 * The rows are measured once when the drag begins. While it lasts, no row moves in the
 * document: each is shifted with a transform to its place in the new order, written at most
 * once per frame, so a pointer move costs no layout. On release the new order goes to the
 * host, which commits it and draws the rows anew.
 */
import { moveEntry } from './rows';

/** The distance, in pixels along either axis, a press must travel before it becomes a drag. */
export const DRAG_THRESHOLD = 5;

export function passedThreshold(dx: number, dy: number): boolean {
  return Math.abs(dx) >= DRAG_THRESHOLD || Math.abs(dy) >= DRAG_THRESHOLD;
}

/** A row's place when the drag began: its top (page coordinates) and height. */
export interface Slot {
  top: number;
  height: number;
}

/**
 * The top of each row (by old index) when the rows stand in `order`, packed from the first
 * slot's top with the gap the rows had. Rows of 40 px with a 4 px gap in order [1, 0] →
 * row 1 at the first top, row 0 44 px lower.
 */
export function layoutTops(slots: readonly Slot[], order: readonly number[], gap: number): number[] {
  const tops = new Array<number>(slots.length);
  let y = slots.length > 0 ? Math.min(...slots.map((s) => s.top)) : 0;
  for (const i of order) {
    tops[i] = y;
    y += slots[i]!.height + gap;
  }
  return tops;
}

/**
 * One pointer position during a drag: the row under the pointer, ignoring the dragged row,
 * decides. In its lower half the dragged row goes right after it, else right before it.
 * Returns the new order (old indexes), or the same array when nothing changes.
 */
export function orderAt(
  order: readonly number[],
  dragged: number,
  y: number,
  slots: readonly Slot[],
  gap: number,
): readonly number[] {
  const tops = layoutTops(slots, order, gap);
  for (let p = 0; p < order.length; p++) {
    const i = order[p]!;
    if (i === dragged) continue;
    const top = tops[i]!;
    const h = slots[i]!.height;
    if (y < top || y >= top + h) continue;
    const next = moveEntry(order, order.indexOf(dragged), p, y >= top + h / 2);
    return next.every((v, k) => v === order[k]) ? order : next;
  }
  return order;
}

export interface DragHost {
  /** The schedule rows in the document, in list order. */
  rows(): HTMLElement[];
  /** A drag ended with this order of the old indexes (called even when nothing moved). */
  drop(order: number[]): void;
}

interface Drag {
  host: DragHost;
  pointerId: number;
  handle: HTMLElement;
  index: number;
  x: number;
  y: number;
  began: boolean;
  rows: HTMLElement[];
  slots: Slot[];
  gap: number;
  order: readonly number[];
  lastY: number;
  frame: number;
}

let drag: Drag | null = null;

function begin(d: Drag): void {
  d.began = true;
  (document.activeElement as HTMLElement | null)?.blur?.();
  d.rows = d.host.rows();
  const scroll = window.scrollY;
  d.slots = d.rows.map((r) => {
    const rect = r.getBoundingClientRect();
    return { top: rect.top + scroll, height: rect.height };
  });
  const a = d.slots[0];
  const b = d.slots[1];
  d.gap = a && b ? Math.max(0, b.top - (a.top + a.height)) : 0;
  d.order = d.rows.map((_, i) => i);
  d.rows[d.index]?.classList.add('dragging');
  d.rows[0]?.parentElement?.classList.add('drag-active');
}

function update(d: Drag): void {
  d.frame = 0;
  const next = orderAt(d.order, d.index, d.lastY, d.slots, d.gap);
  if (next === d.order) return;
  d.order = next;
  const tops = layoutTops(d.slots, next, d.gap);
  d.rows.forEach((row, i) => {
    const shift = tops[i]! - d.slots[i]!.top;
    row.style.transform = shift === 0 ? '' : `translateY(${shift}px)`;
  });
}

function finish(commit: boolean): void {
  const d = drag;
  drag = null;
  if (!d) return;
  if (d.frame) cancelAnimationFrame(d.frame);
  if (!d.began) return;
  if (commit) update(d);
  for (const row of d.rows) {
    row.style.transform = '';
    row.classList.remove('dragging');
  }
  d.rows[0]?.parentElement?.classList.remove('drag-active');
  if (commit) d.host.drop([...d.order]);
}

/**
 * Installs the drag on the element holding the schedule rows: a press on a `[data-drag]`
 * handle inside a row carrying `data-idx` starts a possible drag.
 */
export function installScheduleDrag(list: HTMLElement, host: DragHost): void {
  list.addEventListener('pointerdown', (ev) => {
    const handle = (ev.target as Element).closest<HTMLElement>('[data-drag]');
    if (!handle || drag || (ev.pointerType === 'mouse' && ev.button !== 0)) return;
    const index = Number(handle.dataset.drag);
    if (!Number.isInteger(index)) return;
    ev.preventDefault();
    try {
      handle.setPointerCapture(ev.pointerId);
    } catch {
      /* the pointer is already gone */
    }
    drag = {
      host,
      pointerId: ev.pointerId,
      handle,
      index,
      x: ev.clientX,
      y: ev.clientY,
      began: false,
      rows: [],
      slots: [],
      gap: 0,
      order: [],
      lastY: 0,
      frame: 0,
    };
  });
  list.addEventListener('pointermove', (ev) => {
    const d = drag;
    if (!d || ev.pointerId !== d.pointerId) return;
    ev.preventDefault();
    if (!d.began) {
      if (!passedThreshold(ev.clientX - d.x, ev.clientY - d.y)) return;
      begin(d);
    }
    d.lastY = ev.clientY + window.scrollY;
    if (!d.frame) d.frame = requestAnimationFrame(() => update(d));
  });
  const end = (ev: PointerEvent, commit: boolean) => {
    if (drag && ev.pointerId === drag.pointerId) {
      if (drag.began) drag.lastY = ev.clientY + window.scrollY;
      finish(commit);
    }
  };
  list.addEventListener('pointerup', (ev) => end(ev, true));
  list.addEventListener('pointercancel', (ev) => end(ev, false));
}

/** True while a press on a handle is held (begun or not). */
export function isDragging(): boolean {
  return drag !== null;
}
