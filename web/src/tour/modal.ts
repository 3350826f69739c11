/**
 * What the tour card and the install prompt share as dialogs: focus kept inside while Tab
 * moves, and the Back gesture closing them.
 */

const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

function focusables(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.hidden && !(el as HTMLButtonElement).disabled && el.getClientRects().length > 0,
  );
}

/** Keeps Tab and Shift+Tab inside `box`: from the last control to the first and back. */
export function trapTab(box: HTMLElement, ev: KeyboardEvent): void {
  const list = focusables(box);
  if (list.length === 0) return;
  const first = list[0]!;
  const last = list[list.length - 1]!;
  const active = document.activeElement;
  const inside = active instanceof Node && box.contains(active);
  if (ev.shiftKey && (active === first || !inside || active === box)) {
    ev.preventDefault();
    last.focus();
  } else if (!ev.shiftKey && (active === last || !inside)) {
    ev.preventDefault();
    first.focus();
  }
}

/** A history entry that stands for an open dialog, so that Back closes the dialog. */
export interface ModalEntry {
  /** The dialog closed by other means: its entry is taken back, and Back is no longer watched. */
  release: () => void;
}

/**
 * Adds a history entry marked `mark`; Back (leaving that entry) calls `onBack` once. On a
 * host without history the dialog still closes by its buttons and Escape.
 */
export function openModalEntry(mark: string, onBack: () => void): ModalEntry {
  let open = true;
  const onPop = (): void => {
    if (!open) return;
    open = false;
    window.removeEventListener('popstate', onPop);
    onBack();
  };
  try {
    history.pushState({ [mark]: true }, '');
    window.addEventListener('popstate', onPop);
  } catch {
    open = false;
  }
  return {
    release() {
      if (!open) return;
      open = false;
      window.removeEventListener('popstate', onPop);
      if ((history.state as Record<string, unknown> | null)?.[mark]) history.back();
    },
  };
}
