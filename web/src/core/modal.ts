/**
 * What every dialog, popup and picker of the app does while it is open:
 *
 * - Tab and Shift+Tab stay inside it (focus moves from the last control to the first and back);
 * - Escape closes it;
 * - it takes one entry in the browser history, so that the phone's Back gesture (or the
 *   browser's back button) closes it instead of leaving the app;
 * - when it closes, the focus goes back to the control that opened it.
 *
 * The owner draws and hides its own element; this module only keeps the rules:
 *
 *     const handle = openModal(box, { onClose: () => (mask.hidden = true) });
 *     // … later, from the dialog's own close button:
 *     handle.close();
 *
 * `onClose` runs exactly once, whatever closed the dialog (Escape, Back or `close()`). Dialogs
 * opened on top of others close first. A dialog that must not be dismissed (a forced update)
 * passes `dismissible: false`: Escape and Back leave it open.
 */

export type CloseReason = 'escape' | 'back' | 'close';

export interface ModalOptions {
  /** Hides the dialog; runs once, whatever closed it. */
  onClose: (reason: CloseReason) => void;
  /** What gets the focus back on closing; the focused element at opening when not given. */
  opener?: HTMLElement | null;
  /** What gets the focus at opening; the first control inside when not given. */
  initialFocus?: HTMLElement | null;
  /** False for a dialog that Escape and Back may not close. Default true. */
  dismissible?: boolean;
  /**
   * Brings back focus that lands outside the dialog while it is on top (a click on the page
   * behind, Tab out of a frame inside it, whose keys the page does not see). Default false.
   */
  holdFocus?: boolean;
  /**
   * False for a dialog that takes no entry in the browser history, so that Back is not its
   * to handle: the first-run guide, shown before anything else, adds nothing to the page's
   * history (a page with history of its own may not close itself). Default true.
   */
  history?: boolean;
}

export interface ModalHandle {
  /** Closes the dialog (its `onClose` runs) and gives the focus back; nothing when closed. */
  close(): void;
  readonly isOpen: boolean;
}

interface OpenModal {
  box: HTMLElement;
  opts: ModalOptions;
  opener: HTMLElement | null;
  /** Its depth in the history entries this module pushed (1 for the first), 0 while none. */
  depth: number;
  handle: ModalHandle;
}

const STATE_KEY = 'orluneModal';
const stack: OpenModal[] = [];
/** A history.back() of ours is on its way; new entries wait for it. */
let backPending = false;
let installed = false;

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), iframe, [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

/** The controls inside `box` that Tab reaches, in order. */
export function focusableIn(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.closest('[hidden], [inert]') && el.getClientRects().length > 0,
  );
}

function historyDepth(state: unknown): number {
  const d = (state as Record<string, unknown> | null)?.[STATE_KEY];
  return typeof d === 'number' && d > 0 ? d : 0;
}

function pushEntry(m: OpenModal): void {
  const depth = historyDepth(history.state) + 1;
  try {
    history.pushState({ ...((history.state as object | null) ?? {}), [STATE_KEY]: depth }, '');
    m.depth = depth;
  } catch {
    /* no history on this host: Escape and the dialog's own buttons still close it */
  }
}

function finish(m: OpenModal, reason: CloseReason, viaHistory: boolean): void {
  const at = stack.indexOf(m);
  if (at < 0) return;
  // Our history entries from this dialog's up are taken back in one step.
  const current = historyDepth(history.state);
  if (!viaHistory && m.depth > 0 && current >= m.depth) {
    backPending = true;
    history.go(m.depth - current - 1);
  }
  // Dialogs opened on top of this one go with it.
  for (const above of stack.slice(at + 1).reverse()) finish(above, reason, true);
  stack.splice(stack.indexOf(m), 1);
  try {
    m.opts.onClose(reason);
  } finally {
    const target = m.opener;
    const focusInside = document.activeElement === document.body || m.box.contains(document.activeElement);
    if (target?.isConnected && focusInside) target.focus({ preventScroll: true });
  }
}

function onKeyDown(ev: KeyboardEvent): void {
  const top = stack[stack.length - 1];
  if (!top) return;
  if (ev.key === 'Escape') {
    ev.preventDefault();
    ev.stopImmediatePropagation();
    if (top.opts.dismissible !== false) finish(top, 'escape', false);
    return;
  }
  if (ev.key !== 'Tab') return;
  const list = focusableIn(top.box);
  if (list.length === 0) {
    ev.preventDefault();
    top.box.focus();
    return;
  }
  const first = list[0]!;
  const last = list[list.length - 1]!;
  const active = document.activeElement;
  if (!top.box.contains(active)) {
    ev.preventDefault();
    (ev.shiftKey ? last : first).focus();
  } else if (ev.shiftKey && active === first) {
    ev.preventDefault();
    last.focus();
  } else if (!ev.shiftKey && active === last) {
    ev.preventDefault();
    first.focus();
  }
}

function onFocusIn(ev: FocusEvent): void {
  const top = stack[stack.length - 1];
  if (!top?.opts.holdFocus || !(ev.target instanceof Node) || top.box.contains(ev.target)) return;
  // A toast may take the focus for its own button.
  if (ev.target instanceof Element && ev.target.closest('.toast')) return;
  (focusableIn(top.box)[0] ?? top.box).focus({ preventScroll: true });
}

function onPopState(ev: PopStateEvent): void {
  const depth = historyDepth(ev.state);
  if (backPending) {
    backPending = false;
    // Dialogs opened while our own step back was on its way get their entries now.
    for (const m of stack) if (m.depth === 0 && m.opts.history !== false) pushEntry(m);
    return;
  }
  for (let i = stack.length - 1; i >= 0; i--) {
    const m = stack[i]!;
    if (m.depth <= depth) break;
    if (m.opts.dismissible === false) {
      // It stays: its entry is put back.
      pushEntry(m);
      break;
    }
    finish(m, 'back', true);
  }
}

function install(): void {
  if (installed) return;
  installed = true;
  document.addEventListener('keydown', onKeyDown, true);
  document.addEventListener('focusin', onFocusIn, true);
  window.addEventListener('popstate', onPopState);
}

/** Starts the rules for a dialog that has just been shown. */
export function openModal(box: HTMLElement, opts: ModalOptions): ModalHandle {
  install();
  const active = document.activeElement;
  const m: OpenModal = {
    box,
    opts,
    opener:
      opts.opener !== undefined ? opts.opener : active instanceof HTMLElement && !box.contains(active) ? active : null,
    depth: 0,
    handle: {
      close: () => finish(m, 'close', false),
      get isOpen() {
        return stack.includes(m);
      },
    },
  };
  stack.push(m);
  if (!backPending && opts.history !== false) pushEntry(m);
  const first = opts.initialFocus ?? focusableIn(box)[0];
  if (first) first.focus({ preventScroll: true });
  else {
    if (!box.hasAttribute('tabindex')) box.tabIndex = -1;
    box.focus({ preventScroll: true });
  }
  return m.handle;
}

/** Whether any dialog is open. */
export function modalOpen(): boolean {
  return stack.length > 0;
}
