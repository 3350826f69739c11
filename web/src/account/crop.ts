/**
 * Geometry of the square logo crop: an image shown in a square view of side V, moved by
 * dragging and scaled by the wheel or two fingers, always covering the square. Pure
 * functions over a plain state, so the rules can be checked without a canvas.
 */

/** Side of the stored logo, in pixels. */
export const LOGO_SIDE = 44;
/** JPEG quality of the stored logo. */
export const LOGO_QUALITY = 0.9;
/** The view's side when the stage reports no size. */
export const DEFAULT_STAGE_SIDE = 280;
export const MIN_SCALE = 0.3;
export const MAX_SCALE = 6;

export interface CropState {
  /** Natural size of the image. */
  readonly imageWidth: number;
  readonly imageHeight: number;
  /** Side of the square view. */
  readonly view: number;
  readonly scale: number;
  /** Offsets of the image's centre from the view's centre. */
  readonly offsetX: number;
  readonly offsetY: number;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The view's side from the stage's size: the smaller side, or 280 when the stage has none. */
export function viewSide(stageWidth: number, stageHeight: number): number {
  const w = stageWidth > 0 ? stageWidth : DEFAULT_STAGE_SIDE;
  const h = stageHeight > 0 ? stageHeight : DEFAULT_STAGE_SIDE;
  return Math.min(w, h);
}

/** The state on opening: scale 1, no offsets. The tool draws it as it is, before any adjustment. */
export function initialCrop(imageWidth: number, imageHeight: number, view: number): CropState {
  return { imageWidth, imageHeight, view, scale: 1, offsetX: 0, offsetY: 0 };
}

/**
 * Where the image is drawn in the view: its drawn size, its top-left corner at the offset
 * plus half of the difference to the view.
 * drawnRect({ 400 × 200 image, view 200, scale 1, offsets 0 }) → { x: −100, y: 0, w: 400, h: 200 }.
 */
export function drawnRect(s: CropState): Rect {
  const w = s.imageWidth * s.scale;
  const h = s.imageHeight * s.scale;
  return { x: s.offsetX + (s.view - w) / 2, y: s.offsetY + (s.view - h) / 2, w, h };
}

const EPSILON = 1e-9;

/** Keeps one offset so that the image still covers the view on that axis; centred when it fits exactly. */
function limitOffset(offset: number, drawn: number, view: number): number {
  const slack = (drawn - view) / 2;
  if (slack <= EPSILON) return 0;
  return Math.min(slack, Math.max(-slack, offset));
}

/**
 * The state after an input: the scale raised until the image covers the square, then each
 * offset limited so no edge of the view is left uncovered.
 * A 100 × 50 image in a view of 200 is raised to scale 4 (drawn 400 × 200): centred
 * vertically, and an x offset of 500 is limited to 100.
 */
export function settleCrop(s: CropState): CropState {
  const cover = Math.max(s.view / s.imageWidth, s.view / s.imageHeight);
  const scale = Math.max(s.scale, cover);
  return {
    ...s,
    scale,
    offsetX: limitOffset(s.offsetX, s.imageWidth * scale, s.view),
    offsetY: limitOffset(s.offsetY, s.imageHeight * scale, s.view),
  };
}

const clampScale = (scale: number): number => Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));

/** Moves the image by a pointer's movement. */
export function dragCrop(s: CropState, dx: number, dy: number): CropState {
  return settleCrop({ ...s, offsetX: s.offsetX + dx, offsetY: s.offsetY + dy });
}

/** Scales by a factor, within 0.3 and 6, then raised to cover. */
export function zoomCrop(s: CropState, factor: number): CropState {
  if (!Number.isFinite(factor) || factor <= 0) return s;
  return settleCrop({ ...s, scale: clampScale(s.scale * factor) });
}

/** The wheel: turned away from the user (a negative delta) zooms in by 1.1, otherwise out by 0.9. */
export function wheelCrop(s: CropState, deltaY: number): CropState {
  return zoomCrop(s, deltaY < 0 ? 1.1 : 0.9);
}

/** Two fingers: scaled by the ratio of their distance to the previous distance. */
export function pinchCrop(s: CropState, distance: number, previousDistance: number): CropState {
  if (!(previousDistance > 0) || !(distance > 0)) return s;
  return zoomCrop(s, distance / previousDistance);
}

/**
 * The part of the image that becomes the logo: the square under the view, in image pixels.
 * sourceSquare of a 400 × 200 image drawn at (−100, 0) with scale 1 in a view of 200 →
 * { x: 100, y: 0, w: 200, h: 200 }.
 */
export function sourceSquare(s: CropState): Rect {
  const d = drawnRect(s);
  const side = s.view / s.scale;
  // 0 − x rather than −x: no negative zero in the answer.
  return { x: (0 - d.x) / s.scale, y: (0 - d.y) / s.scale, w: side, h: side };
}

/** Distance between two points. */
export function distance(a: { x: number; y: number }, b: { x: number; y: number }): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}
