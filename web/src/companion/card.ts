/**
 * What an ended run shows: the record card's lines, the state line above the timer, the share
 * text and the 600 × 400 share card.
 */
import { addDays, dateKeyOf, timeText } from '../core/dates';
import type { Totals } from './history';
import { DEFAULT_SCORE, doneTotal, POMODORO_MINUTES, starsText, type CompanionRun } from './run';

/** The record card of an ended run, one text per line. */
export function recordLines(run: CompanionRun, totals: Totals): string[] {
  const n = doneTotal(run.plan);
  const start = run.start ?? 0;
  const end = run.end ?? 0;
  const lines = [
    '🤝 学伴：' + run.icon + ' ' + run.name,
    '📅 日期：' + dateKeyOf(start),
    '🕒 开始：' + timeText(start) + '\u3000结束：' + timeText(end),
    '🍅 番茄：' + n + ' 个（' + n * POMODORO_MINUTES + ' 分钟）',
    '📝 学科：' + run.plan.map((i) => i.subject + ' ' + i.count).join('、'),
    '💫 走神：' + run.distract + ' 次',
    '⭐ 评分：' + starsText(run.score) + ' ' + (run.score ?? DEFAULT_SCORE) + '/5',
    '🔥 学伴连续打卡 ' + totals.streak + ' 天 · 本周 ' + totals.week + ' 🍅 · 本月 ' + totals.month + ' 🍅',
  ];
  if (run.bookNote !== '') lines.push('📖 ' + run.bookNote);
  return lines;
}

/**
 * The line above the timer: the start of an active run, the start of the last ended run (with a
 * reminder when it began yesterday), nothing otherwise.
 */
export function stateLine(run: CompanionRun | null, now: number = Date.now()): string {
  if (!run || run.start === undefined) return '';
  const when = dateKeyOf(run.start) + ' ' + timeText(run.start);
  if (run.end === null) return '开始时间：' + when;
  const yesterday = addDays(dateKeyOf(now), -1);
  return '上一次：' + when + (dateKeyOf(run.start) === yesterday ? '（这是昨天，可清除后重新制定今日计划）' : '');
}

export function shareText(run: CompanionRun): string {
  const n = doneTotal(run.plan);
  return '我刚专注了 ' + n * POMODORO_MINUTES + ' 分钟，完成 ' + n + ' 个番茄🍅，一起用Orlune养习惯吧~';
}

export const SHARE_WIDTH = 600;
export const SHARE_HEIGHT = 400;
export const SHARE_FILE_NAME = 'Orlune-学伴卡片.png';

/** The part of a canvas context the card needs (a real context, or a recorder in tests). */
export type CardContext = Pick<
  CanvasRenderingContext2D,
  | 'fillStyle'
  | 'strokeStyle'
  | 'font'
  | 'textAlign'
  | 'textBaseline'
  | 'lineWidth'
  | 'shadowColor'
  | 'shadowBlur'
  | 'createLinearGradient'
  | 'fillRect'
  | 'beginPath'
  | 'arc'
  | 'fill'
  | 'stroke'
  | 'fillText'
  | 'measureText'
  | 'setLineDash'
  | 'moveTo'
  | 'lineTo'
  | 'arcTo'
  | 'closePath'
  | 'save'
  | 'restore'
>;

/**
 * Splits a text into lines no wider than `maxWidth`, character by character: a character goes
 * onto the current line unless the line would then be too wide and is not empty, in which case
 * the line is closed and the next one starts with that character.
 */
export function wrapLines(text: string, maxWidth: number, width: (s: string) => number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const ch of Array.from(text)) {
    const next = line + ch;
    if (line !== '' && width(next) > maxWidth) {
      lines.push(line);
      line = ch;
    } else {
      line = next;
    }
  }
  lines.push(line);
  return lines;
}

function drawWrapped(ctx: CardContext, text: string, y: number, maxWidth: number, lineHeight: number): void {
  const lines = wrapLines(text, maxWidth, (s) => ctx.measureText(s).width);
  lines.forEach((line, i) => ctx.fillText(line, SHARE_WIDTH / 2, y + i * lineHeight));
}

function roundedRect(ctx: CardContext, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + w - r, y);
  ctx.arcTo(x + w, y, x + w, y + r, r);
  ctx.lineTo(x + w, y + h - r);
  ctx.arcTo(x + w, y + h, x + w - r, y + h, r);
  ctx.lineTo(x + r, y + h);
  ctx.arcTo(x, y + h, x, y + h - r, r);
  ctx.lineTo(x, y + r);
  ctx.arcTo(x, y, x + r, y, r);
  ctx.closePath();
}

export interface ShareCardInput {
  icon: string;
  start: number;
  done: number;
  streak: number;
  note: string;
  watermark: string;
}

/** Draws the share card on a 600 × 400 context. */
export function drawShareCard(ctx: CardContext, card: ShareCardInput): void {
  const minutes = card.done * POMODORO_MINUTES;
  const bg = ctx.createLinearGradient(0, 0, SHARE_WIDTH, SHARE_HEIGHT);
  bg.addColorStop(0, '#fff3d6');
  bg.addColorStop(0.5, '#ffe1ec');
  bg.addColorStop(1, '#dcefff');
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, SHARE_WIDTH, SHARE_HEIGHT);

  const dots: Array<[number, number, string]> = [
    [60, 70, '#ffd28a'],
    [540, 90, '#ffb3c8'],
    [90, 322, '#a9d8ff'],
    [520, 332, '#c9b6ff'],
  ];
  for (const [x, y, colour] of dots) {
    ctx.beginPath();
    ctx.arc(x, y, 15, 0, Math.PI * 2);
    ctx.fillStyle = colour;
    ctx.fill();
  }

  ctx.fillStyle = 'rgba(255,200,90,.9)';
  ctx.font = '22px sans-serif';
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  for (const [x, y] of [
    [120, 140],
    [482, 152],
    [300, 58],
  ] as const) {
    ctx.fillText('✦', x, y);
  }

  ctx.save();
  roundedRect(ctx, 36, 46, 528, 308, 30);
  ctx.fillStyle = 'rgba(255,255,255,.88)';
  ctx.fill();
  ctx.lineWidth = 3;
  ctx.strokeStyle = '#ffb3c8';
  ctx.setLineDash([2, 7]);
  ctx.stroke();
  ctx.restore();

  ctx.textAlign = 'center';
  ctx.font = '56px sans-serif';
  ctx.fillStyle = '#6b4a1f';
  ctx.fillText(card.icon || '🧸', 300, 132);

  ctx.font = '15px sans-serif';
  ctx.fillStyle = '#b07a9a';
  ctx.fillText('📅 ' + dateKeyOf(card.start), 300, 162);

  ctx.font = 'bold 26px sans-serif';
  ctx.fillStyle = '#6b4a1f';
  ctx.shadowColor = 'rgba(255,180,90,.45)';
  ctx.shadowBlur = 8;
  drawWrapped(ctx, '专注 ' + minutes + ' 分钟 · 完成 ' + card.done + ' 🍅', 210, 480, 36);
  ctx.shadowColor = 'transparent';
  ctx.shadowBlur = 0;

  ctx.font = 'bold 19px sans-serif';
  ctx.fillStyle = '#e08aa8';
  ctx.fillText('✨ 学伴连续打卡 ' + card.streak + ' 天', 300, 262);

  if (card.note !== '') {
    ctx.font = '16px sans-serif';
    ctx.fillStyle = '#7a6a55';
    drawWrapped(ctx, '📖 ' + card.note, 304, 470, 26);
  }

  ctx.font = '14px sans-serif';
  ctx.fillStyle = 'rgba(120,110,90,.6)';
  ctx.fillText(card.watermark, 300, 378);
}
