/**
 * The menu image: the shown week's menu with the stage's guide line, drawn on a 720 × 602
 * canvas at scale 2 and offered as a PNG download "本周食谱_<stage>岁.png".
 */
import type { Recipe } from '../catalogue/catalogue';
import { isSoup } from '../engine/engine';
import type { StageInfo } from '../growth/growth';
import { DAY_LABELS } from './menu';
import { slotIds, type WeekRecord } from '../record';

export const IMAGE_WIDTH = 720;
export const IMAGE_HEIGHT = 602;
export const IMAGE_SCALE = 2;
const ROW_TOP = 88;
const ROW_HEIGHT = 70;
const LINE_STEP = 18;
const MAX_LINES = 3;

/**
 * Wraps a text by Unicode code point: a character that would make the line wider than
 * `width` starts the next line. Only the first `maxLines` lines are kept, without a mark.
 * With every character 10 wide: wrapText("一二三四五", 25, …) → ["一二", "三四", "五"].
 */
export function wrapText(
  text: string,
  width: number,
  measure: (s: string) => number,
  maxLines: number = MAX_LINES,
): string[] {
  const lines: string[] = [];
  let line = '';
  for (const ch of text) {
    if (line !== '' && measure(line + ch) > width) {
      lines.push(line);
      if (lines.length === maxLines) return lines;
      line = ch;
    } else {
      line += ch;
    }
  }
  if (line !== '') lines.push(line);
  return lines;
}

/** The names of a slot's known dishes, each soup preceded by "🍲", joined by "、". */
export function cellText(ids: readonly string[], lookup: (id: string) => Recipe | undefined): string {
  const names: string[] = [];
  for (const id of ids) {
    const r = lookup(id);
    if (r) names.push((isSoup(r) ? '🍲' : '') + r.name);
  }
  return names.join('、');
}

/** Draws the menu in logical units; the caller has scaled the context. */
export function drawMenu(
  ctx: CanvasRenderingContext2D,
  week: WeekRecord | null,
  stage: StageInfo,
  lookup: (id: string) => Recipe | undefined,
): void {
  ctx.fillStyle = '#fffaf2';
  ctx.fillRect(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT);
  ctx.textBaseline = 'alphabetic';

  ctx.fillStyle = '#b45309';
  ctx.font = 'bold 22px sans-serif';
  ctx.fillText('Orlune · 本周食谱（' + stage.label + '）', 24, 38);
  ctx.fillStyle = '#92400e';
  ctx.font = '14px sans-serif';
  ctx.fillText(stage.energy + '  |  ' + stage.protein, 24, 54);

  ctx.fillStyle = '#fde68a';
  ctx.fillRect(24, 60, 672, 28);
  ctx.fillStyle = '#92400e';
  ctx.font = 'bold 14px sans-serif';
  ctx.fillText('星期', 32, 79);
  ctx.fillText('早餐', 174, 79);
  ctx.fillText('正餐', 404, 79);

  const measure = (s: string) => ctx.measureText(s).width;
  DAY_LABELS.forEach((label, day) => {
    const top = ROW_TOP + ROW_HEIGHT * day;
    ctx.fillStyle = '#475569';
    ctx.font = 'bold 14px sans-serif';
    ctx.fillText(label, 32, top + 22);
    ctx.fillStyle = '#1f2937';
    ctx.font = '14px sans-serif';
    const cells: Array<[string, number, number]> = [
      [cellText(slotIds(week, day, 'breakfast'), lookup), 174, 220],
      [cellText(slotIds(week, day, 'dinner'), lookup), 404, 300],
    ];
    for (const [text, x, width] of cells) {
      wrapText(text, width, measure).forEach((line, i) => ctx.fillText(line, x, top + 22 + LINE_STEP * i));
    }
    ctx.strokeStyle = '#f1f5f9';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(24, top + ROW_HEIGHT);
    ctx.lineTo(696, top + ROW_HEIGHT);
    ctx.stroke();
  });
}

export const menuImageName = (stageKey: string): string => '本周食谱_' + stageKey + '岁.png';

/** Draws the menu at scale 2 and hands the PNG to the web view's download. */
export function saveMenuImage(
  week: WeekRecord | null,
  stageKey: string,
  stage: StageInfo,
  lookup: (id: string) => Recipe | undefined,
): void {
  const canvas = document.createElement('canvas');
  canvas.width = IMAGE_WIDTH * IMAGE_SCALE;
  canvas.height = IMAGE_HEIGHT * IMAGE_SCALE;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.scale(IMAGE_SCALE, IMAGE_SCALE);
  drawMenu(ctx, week, stage, lookup);
  canvas.toBlob((blob) => {
    if (!blob) return;
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = menuImageName(stageKey);
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
  }, 'image/png');
}
