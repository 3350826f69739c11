/**
 * The logo crop tool: a dialog over the page with a square stage in which the chosen picture
 * is dragged (mouse or one finger) and scaled (wheel or two fingers; + and − and the arrow
 * keys from the keyboard). "确定" answers the 44 × 44 JPEG data URL of the square shown;
 * "取消", Escape, the Back gesture and a click beside the dialog cancel.
 */

/** What the tool ends with: the logo, nothing (cancelled), or a picture that could not be encoded. */
export type CropResult = { logo: string } | 'cancelled' | 'failed';
import { html, render } from 'lit-html';
import { openModal } from '../core/modal';
import {
  type CropState,
  distance,
  dragCrop,
  drawnRect,
  initialCrop,
  LOGO_QUALITY,
  LOGO_SIDE,
  pinchCrop,
  sourceSquare,
  viewSide,
  wheelCrop,
  zoomCrop,
} from './crop';

export const CROP_MASK_ID = 'logoCropMask';
/** How far one arrow key moves the picture. */
const KEY_STEP = 10;

/** Draws the state on the canvas: black, then the picture at its drawn place. */
export function drawCrop(canvas: HTMLCanvasElement, img: CanvasImageSource, s: CropState): void {
  const ratio = Math.max(1, Math.min(3, globalThis.devicePixelRatio || 1));
  const side = Math.round(s.view * ratio);
  if (canvas.width !== side) canvas.width = side;
  if (canvas.height !== side) canvas.height = side;
  canvas.style.width = canvas.style.height = s.view + 'px';
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, s.view, s.view);
  const d = drawnRect(s);
  ctx.drawImage(img, d.x, d.y, d.w, d.h);
}

/** The logo: the square under the view drawn into 44 × 44 and encoded as JPEG (quality 0.9). */
export function cropToLogo(img: CanvasImageSource, s: CropState): string {
  const out = document.createElement('canvas');
  out.width = LOGO_SIDE;
  out.height = LOGO_SIDE;
  const ctx = out.getContext('2d');
  if (!ctx) throw new Error('no 2D canvas');
  const src = sourceSquare(s);
  ctx.drawImage(img, src.x, src.y, src.w, src.h, 0, 0, LOGO_SIDE, LOGO_SIDE);
  const url = out.toDataURL('image/jpeg', LOGO_QUALITY);
  if (!url.startsWith('data:image/jpeg')) throw new Error('no JPEG');
  return url;
}

/**
 * Opens the tool for a decoded picture; on closing the focus goes to `opener` (when given) or
 * to what had it at opening. Only one tool is open at a time; a second call while
 * one is open answers "cancelled".
 */
export function openCropTool(img: HTMLImageElement, opener?: HTMLElement | null): Promise<CropResult> {
  if (document.getElementById(CROP_MASK_ID)) return Promise.resolve('cancelled');
  return new Promise((resolve) => {
    const mask = document.createElement('div');
    mask.id = CROP_MASK_ID;
    mask.className = 'crop-mask';
    document.body.appendChild(mask);
    render(
      html`<div class="crop-box" role="dialog" aria-modal="true" aria-labelledby="logoCropTitle">
        <h3 id="logoCropTitle" class="crop-title">裁剪 Logo（正方形）</h3>
        <div id="logoCropStage" class="crop-stage">
          <canvas
            id="logoCropCanvas"
            tabindex="0"
            role="img"
            aria-label="Logo 裁剪区域：方向键移动，加号减号缩放"
          ></canvas>
        </div>
        <p class="crop-tip">拖动选区域 · 滚轮/双指缩放</p>
        <div class="crop-actions">
          <button type="button" class="btn" id="logoCropCancel">取消</button>
          <button type="button" class="btn btn-primary" id="logoCropOk">确定</button>
        </div>
      </div>`,
      mask,
    );
    const stage = mask.querySelector<HTMLElement>('#logoCropStage')!;
    const canvas = mask.querySelector<HTMLCanvasElement>('#logoCropCanvas')!;
    const rect = stage.getBoundingClientRect();
    let state = initialCrop(
      img.naturalWidth || img.width,
      img.naturalHeight || img.height,
      viewSide(rect.width, rect.height),
    );
    const draw = (): void => drawCrop(canvas, img, state);
    const update = (next: CropState): void => {
      state = next;
      draw();
    };
    draw();

    // Pointers down on the canvas, by id: one moves the picture, two scale it.
    const pointers = new Map<number, { x: number; y: number }>();
    let pinchDistance = 0;
    const twoDistance = (): number => {
      const [a, b] = [...pointers.values()];
      return a && b ? distance(a, b) : 0;
    };
    canvas.addEventListener('pointerdown', (ev) => {
      ev.preventDefault();
      canvas.setPointerCapture?.(ev.pointerId);
      pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
      pinchDistance = pointers.size === 2 ? twoDistance() : 0;
    });
    canvas.addEventListener('pointermove', (ev) => {
      const last = pointers.get(ev.pointerId);
      if (!last) return;
      const now = { x: ev.clientX, y: ev.clientY };
      pointers.set(ev.pointerId, now);
      if (pointers.size === 1) {
        update(dragCrop(state, now.x - last.x, now.y - last.y));
      } else if (pointers.size === 2) {
        const d = twoDistance();
        update(pinchCrop(state, d, pinchDistance));
        pinchDistance = d;
      }
    });
    const lift = (ev: PointerEvent): void => {
      pointers.delete(ev.pointerId);
      pinchDistance = pointers.size === 2 ? twoDistance() : 0;
    };
    canvas.addEventListener('pointerup', lift);
    canvas.addEventListener('pointercancel', lift);
    canvas.addEventListener(
      'wheel',
      (ev) => {
        ev.preventDefault();
        update(wheelCrop(state, ev.deltaY));
      },
      { passive: false },
    );
    canvas.addEventListener('keydown', (ev) => {
      const moves: Record<string, [number, number]> = {
        ArrowLeft: [-KEY_STEP, 0],
        ArrowRight: [KEY_STEP, 0],
        ArrowUp: [0, -KEY_STEP],
        ArrowDown: [0, KEY_STEP],
      };
      const move = moves[ev.key];
      if (move) update(dragCrop(state, move[0], move[1]));
      else if (ev.key === '+' || ev.key === '=') update(zoomCrop(state, 1.1));
      else if (ev.key === '-' || ev.key === '_') update(zoomCrop(state, 0.9));
      else return;
      ev.preventDefault();
    });

    let result: CropResult = 'cancelled';
    const modal = openModal(mask, {
      onClose: () => {
        mask.remove();
        resolve(result);
      },
      // The file chooser leaves the focus nowhere in particular: it goes back to the given control.
      ...(opener ? { opener } : {}),
      initialFocus: canvas,
    });
    const finish = (r: CropResult): void => {
      result = r;
      modal.close();
    };
    mask.querySelector('#logoCropCancel')!.addEventListener('click', () => finish('cancelled'));
    mask.querySelector('#logoCropOk')!.addEventListener('click', () => {
      let outcome: CropResult;
      try {
        outcome = { logo: cropToLogo(img, state) };
      } catch {
        outcome = 'failed';
      }
      finish(outcome);
    });
    mask.addEventListener('click', (ev) => {
      if (ev.target === mask) finish('cancelled');
    });
  });
}
