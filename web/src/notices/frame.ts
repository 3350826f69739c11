/**
 * The one dialog frame the notices and the feedback share: a dimmed mask (`ym-mask`) holding a
 * modal box with a title, a close button "×" and a body. Opening a view while another is shown
 * replaces it in the same frame, so only one is ever open. The frame keeps focus inside, closes
 * on Escape, on the Back gesture, on "×" and on a click on the mask outside the box, and gives
 * focus back to where it was before the first view opened.
 */
import { html, render, type TemplateResult } from 'lit-html';
import { openModal, type ModalHandle } from '../core/modal';

export const FRAME_ID = 'ymMask';

interface Open {
  mask: HTMLElement;
  /** The dialog rule of the app (focus kept inside, Escape, Back, focus given back). */
  modal: ModalHandle | null;
  /** What had the focus when the frame opened; it gets it back. */
  opener: Element | null;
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
    open = { mask, modal: null, opener: document.activeElement, title, body, fallbackFocus };
    draw();
    open.modal = openModal(mask, {
      onClose: teardown,
      initialFocus: mask.querySelector<HTMLElement>('.ym-close'),
      holdFocus: true,
    });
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

/** Closes the frame (Escape, Back and the mask close it through the dialog rule as well). */
export function closeFrame(): void {
  open?.modal?.close();
}

/** Takes the frame away; the dialog rule then gives the focus back to where it was. */
function teardown(): void {
  if (!open) return;
  const { mask, opener, fallbackFocus } = open;
  open = null;
  viewSeq++;
  render(html``, mask);
  mask.remove();
  // The element that had the focus may have been drawn anew meanwhile: its stand-in takes it.
  if (fallbackFocus && !opener?.isConnected) document.getElementById(fallbackFocus)?.focus();
}

export const frameOpen = (): boolean => open !== null;
