/**
 * Keeping keyboard focus inside an open dialog. Dialogs stack: only the topmost one acts on
 * Tab and Escape, so a box opened over the guide card keeps focus to itself until it closes,
 * and focus goes back where it was.
 */

const stack: HTMLElement[] = [];

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), iframe, [tabindex]:not([tabindex="-1"])';

/** The elements of a dialog that take focus, in order, leaving out hidden ones. */
export function focusables(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.closest('[hidden]') && el.getClientRects().length > 0,
  );
}

/**
 * Traps focus in `box` until the returned function is called (which gives focus back to the
 * element that had it). `onEscape` runs on Escape; without it Escape does nothing.
 */
export function trapFocus(box: HTMLElement, onEscape?: () => void): () => void {
  const returnTo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  stack.push(box);
  const onKey = (ev: KeyboardEvent): void => {
    if (stack[stack.length - 1] !== box) return;
    if (ev.key === 'Escape') {
      ev.preventDefault();
      onEscape?.();
      return;
    }
    if (ev.key !== 'Tab') return;
    const list = focusables(box);
    if (list.length === 0) {
      ev.preventDefault();
      return;
    }
    const first = list[0]!;
    const last = list[list.length - 1]!;
    const active = document.activeElement;
    if (ev.shiftKey && (active === first || !box.contains(active))) {
      ev.preventDefault();
      last.focus();
    } else if (!ev.shiftKey && (active === last || !box.contains(active))) {
      ev.preventDefault();
      first.focus();
    }
  };
  // Focus that lands outside (a click on the page behind) is brought back.
  const onFocusIn = (ev: FocusEvent): void => {
    if (stack[stack.length - 1] !== box) return;
    const target = ev.target as Node | null;
    if (target && !box.contains(target) && !(target as HTMLElement).closest?.('.toast')) focusables(box)[0]?.focus();
  };
  document.addEventListener('keydown', onKey, true);
  document.addEventListener('focusin', onFocusIn, true);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    document.removeEventListener('keydown', onKey, true);
    document.removeEventListener('focusin', onFocusIn, true);
    const i = stack.indexOf(box);
    if (i >= 0) stack.splice(i, 1);
    if (returnTo?.isConnected) returnTo.focus();
  };
}
