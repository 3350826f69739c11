/**
 * The one dialog frame the notices and the feedback share: a dimmed mask (`ym-mask`) holding a
 * modal box with a title, a close button "×" and a body. Opening a view while another is shown
 * replaces it in the same frame, so only one is ever open. The frame keeps focus inside, closes
 * on Escape, on the Back gesture, on "×" and on a click on the mask outside the box, and gives
 * focus back to where it was before the first view opened.
 */
import { html, render, type TemplateResult } from 'lit-html';
import { trapFocus } from '../guide/modal';

export const FRAME_ID = 'ymMask';
const HISTORY_MARK = 'orluneNoticeDialog';

interface Open {
  mask: HTMLElement;
  release: () => void;
  pushedHistory: boolean;
  title: string;
  body: TemplateResult;
  /** Where focus goes on closing when the element that had it is gone (a redrawn line). */
  fallbackFocus: string | null;
}

let open: Open | null = null;
/** Counts the views shown; a late answer draws only into the view it was asked for. */
let viewSeq = 0;

function draw(): void {
  if (!open) return;
  render(
    html`<div class="ym-box" role="dialog" aria-modal="true" aria-labelledby="ymTitle">
      <div class="ym-head">
        <h3 class="ym-title" id="ymTitle">${open.title}</h3>
        <button type="button" class="ym-close" aria-label="关闭" @click=${closeFrame}>×</button>
      </div>
      <div class="ym-body" id="ymBody">${open.body}</div>
    </div>`,
    open.mask,
  );
}

const onPop = (): void => {
  if (!open) return;
  open.pushedHistory = false;
  closeFrame();
};

/**
 * Shows a view in the frame (opening the frame when it is closed) and answers the view's
 * number for `showBody` and `isShown`. `fallbackFocus` is the id of the element that takes
 * focus on closing when the one that had it before is no longer in the page.
 */
export function showView(title: string, body: TemplateResult, fallbackFocus: string | null = null): number {
  viewSeq++;
  if (!open) {
    const mask = document.createElement('div');
    mask.id = FRAME_ID;
    mask.className = 'ym-mask';
    mask.addEventListener('click', (ev) => {
      if (ev.target === mask) closeFrame();
    });
    document.body.appendChild(mask);
    open = { mask, release: () => undefined, pushedHistory: false, title, body, fallbackFocus };
    draw();
    open.release = trapFocus(mask, closeFrame);
    try {
      history.pushState({ ...(history.state as object | null), [HISTORY_MARK]: true }, '');
      open.pushedHistory = true;
      window.addEventListener('popstate', onPop);
    } catch {
      /* no history on this host: Escape and the close button still work */
    }
  } else {
    open.title = title;
    open.body = body;
    draw();
  }
  open.mask.querySelector<HTMLElement>('.ym-close')?.focus();
  return viewSeq;
}

/** True while view `seq` is the one shown. */
export const isShown = (seq: number): boolean => open !== null && seq === viewSeq;

/** Replaces the body of view `seq`, when it is still the one shown. */
export function showBody(seq: number, body: TemplateResult): void {
  if (!open || seq !== viewSeq) return;
  open.body = body;
  draw();
}

export function closeFrame(): void {
  if (!open) return;
  const { mask, release, pushedHistory, fallbackFocus } = open;
  open = null;
  viewSeq++;
  window.removeEventListener('popstate', onPop);
  render(html``, mask);
  mask.remove();
  release();
  const active = document.activeElement;
  if ((!active || active === document.body) && fallbackFocus) document.getElementById(fallbackFocus)?.focus();
  if (pushedHistory && (history.state as Record<string, unknown> | null)?.[HISTORY_MARK]) history.back();
}

export const frameOpen = (): boolean => open !== null;
