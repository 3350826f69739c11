/**
 * The winding path of the timeline: points laid out in rows that run left to right, then right
 * to left, joined by curves, closed by an arrow head at the path's end. Pure geometry in CSS
 * pixels; the drawing lives in the tab.
 */

export const EDGE = 16;
export const MIN_COLUMN = 150;
export const ROW_HEIGHT = 180;
export const TOP_OFFSET = 46;
export const FALLBACK_WIDTH = 688;
export const CARD_MAX = 150;
export const ARROW_LENGTH = 26;
export const ARROW_HALF_ANGLE = 0.32;

export interface Point {
  x: number;
  y: number;
}

export interface TimelineLayout {
  width: number;
  height: number;
  cols: number;
  rows: number;
  /** Column width. */
  pitch: number;
  /** r + 2 points: event i sits at points[i]; the last point is the path's end. */
  points: Point[];
  /** The SVG path data from the first point to the last. */
  path: string;
  /** The arrow head at the end: three corners, the middle one the end point. */
  arrow: [Point, Point, Point];
  /** Card width. */
  cardWidth: number;
}

/** A coordinate as path text, to a hundredth of a pixel. */
export const num = (n: number): string => String(Math.round(n * 100) / 100);
const pt = (p: Point): string => num(p.x) + ' ' + num(p.y);

/**
 * Lays out r events in a drawing area `areaWidth` wide (0 or less: the fallback width).
 *
 * Columns: max(2, floor((W − 32) ÷ 150)); rows: floor((r + 1) ÷ cols) + 1. Point k lies in row
 * floor(k ÷ cols); on odd rows columns count from the right. Width 688 gives 4 columns of 164;
 * with three events the five points are (98, 62) (262, 62) (426, 62) (590, 62) (590, 242): the
 * path turns down at the right edge and the arrow points left.
 */
export function layoutTimeline(r: number, areaWidth: number): TimelineLayout {
  const width = areaWidth > 0 ? areaWidth : FALLBACK_WIDTH;
  const cols = Math.max(2, Math.floor((width - 2 * EDGE) / MIN_COLUMN));
  const rows = Math.floor((r + 1) / cols) + 1;
  const pitch = (width - 2 * EDGE) / cols;
  const points: Point[] = [];
  for (let k = 0; k < r + 2; k++) {
    const row = Math.floor(k / cols);
    const col = row % 2 === 1 ? cols - 1 - (k % cols) : k % cols;
    points.push({ x: EDGE + pitch * (col + 0.5), y: EDGE + ROW_HEIGHT * row + TOP_OFFSET });
  }

  const parts = ['M ' + pt(points[0]!)];
  for (let k = 1; k < points.length; k++) {
    const a = points[k - 1]!;
    const b = points[k]!;
    const midY = (a.y + b.y) / 2;
    if (a.y === b.y) {
      parts.push(`C ${pt({ x: a.x, y: midY })} ${pt({ x: b.x, y: midY })} ${pt(b)}`);
    } else {
      const e = a.x > width / 2 ? width - EDGE : EDGE;
      parts.push(`C ${pt(a)} ${pt({ x: e, y: a.y })} ${pt({ x: e, y: midY })}`);
      parts.push(`C ${pt({ x: e, y: b.y })} ${pt(b)} ${pt(b)}`);
    }
  }

  const end = points[points.length - 1]!;
  const angle = Math.floor((r + 1) / cols) % 2 === 0 ? 0 : Math.PI;
  const corner = (turn: number): Point => ({
    x: end.x - ARROW_LENGTH * Math.cos(angle + turn),
    y: end.y - ARROW_LENGTH * Math.sin(angle + turn),
  });
  return {
    width,
    height: EDGE + rows * ROW_HEIGHT + EDGE,
    cols,
    rows,
    pitch,
    points,
    path: parts.join(' '),
    arrow: [corner(-ARROW_HALF_ANGLE), end, corner(ARROW_HALF_ANGLE)],
    cardWidth: Math.min(CARD_MAX, pitch - 14),
  };
}
