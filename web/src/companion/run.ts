/**
 * The companion's focus run: the record's shape, reading it safely, and the phase machine that
 * walks the plan through 25-minute focus and 5-minute break phases.
 *
 * The stored record may hold anything (older versions, sample data, a damaged backup). Drawing
 * reads it through `runView`, which never changes it; only an action of the user or of the
 * countdown writes, and `ownRun` then puts the members it needs into shape first.
 */
import { isPlainObject } from '../core/guards';

export const FOCUS_SECONDS = 1500;
export const BREAK_SECONDS = 300;
/** Minutes one pomodoro counts for wherever minutes are shown. */
export const POMODORO_MINUTES = 25;
export const MIN_COUNT = 1;
export const MAX_COUNT = 10;
export const DEFAULT_SCORE = 4;

export type Phase = 'study' | 'break';

export interface FocusCursor {
  pi: number;
  fi: number;
  phase: Phase;
  remain: number;
}

export interface FocusItem {
  subject: string;
  count: number;
  done: number;
}

/** The companion record as the app writes it; stored records may lack members or hold others. */
export interface CompanionRun {
  role: string | null;
  icon: string;
  name: string;
  plan: FocusItem[];
  distract: number;
  start?: number;
  end: number | null;
  score: number | null;
  cursor?: FocusCursor;
  bookNote: string;
  [extra: string]: unknown;
}

export type RunState = 'none' | 'setup' | 'active' | 'ended';

const wholeAtLeast = (v: unknown, min: number): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? Math.max(min, Math.floor(n)) : min;
};

/**
 * A pomodoro count as typed: a whole number clamped to 1–10, with 1 for anything that does not
 * read as a positive number. clampCount("0") = 1, clampCount("abc") = 1, clampCount("15") = 10,
 * clampCount("3.7") = 3.
 */
export function clampCount(v: unknown): number {
  const n = typeof v === 'number' ? v : Number.parseInt(String(v ?? ''), 10);
  if (!Number.isFinite(n) || Math.floor(n) < MIN_COUNT) return MIN_COUNT;
  return Math.min(MAX_COUNT, Math.floor(n));
}

/** One plan item as drawn: anything that is not a record reads as an empty subject × 1. */
export function itemView(v: unknown): FocusItem {
  const r = isPlainObject(v) ? v : {};
  return {
    subject: r.subject == null ? '' : String(r.subject),
    count: clampCount(r.count),
    done: wholeAtLeast(r.done, 0),
  };
}

export function cursorView(v: unknown): FocusCursor | undefined {
  if (!isPlainObject(v)) return undefined;
  const phase: Phase = v.phase === 'break' ? 'break' : 'study';
  const full = phase === 'break' ? BREAK_SECONDS : FOCUS_SECONDS;
  const remain = wholeAtLeast(v.remain, 0);
  return { pi: wholeAtLeast(v.pi, 0), fi: wholeAtLeast(v.fi, 0), phase, remain: Math.min(remain, full) };
}

const isMoment = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** A score of 1–5, or null when none (or none readable) was chosen. */
function scoreView(v: unknown): number | null {
  return typeof v === 'number' && Number.isInteger(v) && v >= 1 && v <= 5 ? v : null;
}

/** A well-formed copy of whatever is stored, for drawing; null for no record. */
export function runView(v: unknown): CompanionRun | null {
  if (!isPlainObject(v)) return null;
  const run: CompanionRun = {
    role: typeof v.role === 'string' ? v.role : null,
    icon: typeof v.icon === 'string' && v.icon !== '' ? v.icon : '🧸',
    name: v.name == null ? '' : String(v.name),
    plan: Array.isArray(v.plan) ? v.plan.map(itemView) : [],
    distract: wholeAtLeast(v.distract, 0),
    end: isMoment(v.end) ? v.end : null,
    score: scoreView(v.score),
    bookNote: v.bookNote == null ? '' : String(v.bookNote),
  };
  if (isMoment(v.start)) run.start = v.start;
  const cursor = cursorView(v.cursor);
  if (cursor) run.cursor = cursor;
  return run;
}

/**
 * Puts the stored record's members into the shape the app works with, in place, keeping any
 * other member it holds, and returns it. Called only on the way to a change that is saved.
 */
export function ownRun(stored: Record<string, unknown>): CompanionRun {
  const view = runView(stored)!;
  const plan = Array.isArray(stored.plan) ? stored.plan : [];
  view.plan = plan.map((item: unknown) => {
    const fixed = itemView(item);
    return isPlainObject(item) ? Object.assign(item, fixed) : fixed;
  });
  const target = stored as CompanionRun;
  Object.assign(target, view);
  if (!view.cursor) delete target.cursor;
  if (view.start === undefined) delete target.start;
  return target;
}

/** Which of its states a record is in: active (started, not ended), ended, or in set-up. */
export function runState(run: CompanionRun | null): RunState {
  if (!run) return 'none';
  if (run.end !== null) return 'ended';
  if (run.start !== undefined) return 'active';
  return 'setup';
}

export const plannedTotal = (plan: readonly FocusItem[]): number => plan.reduce((n, i) => n + i.count, 0);
export const doneTotal = (plan: readonly FocusItem[]): number => plan.reduce((n, i) => n + i.done, 0);

export const phaseLength = (phase: Phase): number => (phase === 'break' ? BREAK_SECONDS : FOCUS_SECONDS);

/**
 * Ends the current phase, in place. A focus phase adds one done pomodoro to its item and is
 * followed by a break, except the very last pomodoro of the plan, which finishes the run. A
 * break moves on to the next pomodoro, or the first of the next item. Returns true when the
 * run is finished.
 *
 * Plan 数学 × 2, 语文 × 1: focus, break, focus, break (also after 数学's last), focus, finished.
 */
export function endPhase(plan: FocusItem[], cursor: FocusCursor): boolean {
  const item = plan[cursor.pi];
  if (cursor.phase === 'study') {
    if (item) item.done += 1;
    const lastOfItem = !item || cursor.fi + 1 >= item.count;
    if (lastOfItem && cursor.pi + 1 >= plan.length) {
      cursor.remain = 0;
      return true;
    }
    cursor.phase = 'break';
    cursor.remain = BREAK_SECONDS;
    return false;
  }
  cursor.phase = 'study';
  cursor.remain = FOCUS_SECONDS;
  cursor.fi += 1;
  if (!item || cursor.fi >= item.count) {
    cursor.fi = 0;
    cursor.pi += 1;
  }
  if (cursor.pi >= plan.length) {
    cursor.remain = 0;
    return true;
  }
  return false;
}

/**
 * Lets `seconds` whole seconds pass, in place: they come off the current phase, and every phase
 * end they reach is taken in order, so a window that slept through a whole break comes back in
 * the right phase with the right time left. `leftover` is how many of the seconds were not used
 * because the run finished first (the run ended that many seconds ago).
 *
 * advance(plan 数学 × 1 + 语文 × 1, study 10 s left, 320 s) → break taken, 语文 with 1490 s left.
 */
export function advance(
  plan: FocusItem[],
  cursor: FocusCursor,
  seconds: number,
): { finished: boolean; phaseEnds: number; leftover: number } {
  let left = Math.max(0, Math.floor(seconds));
  let phaseEnds = 0;
  while (left > 0 || cursor.remain <= 0) {
    if (left < cursor.remain) {
      cursor.remain -= left;
      break;
    }
    left -= Math.max(0, cursor.remain);
    cursor.remain = 0;
    phaseEnds += 1;
    if (endPhase(plan, cursor)) return { finished: true, phaseEnds, leftover: left };
  }
  return { finished: false, phaseEnds, leftover: 0 };
}

const pad2 = (n: number): string => String(n).padStart(2, '0');

/** The clock: remain 1500 → "25:00", 59 → "00:59". */
export function clockText(remain: number): string {
  const s = Math.max(0, Math.floor(remain));
  return pad2(Math.floor(s / 60)) + ':' + pad2(s % 60);
}

/** "📚 专注中 · 数学（第 2 个番茄）" in a focus phase, "🧸 休息中（5 分钟）" in a break. */
export function phaseLine(plan: readonly FocusItem[], cursor: FocusCursor): string {
  if (cursor.phase === 'break') return '🧸 休息中（5 分钟）';
  const subject = plan[cursor.pi]?.subject ?? '';
  return '📚 专注中 · ' + subject + '（第 ' + (cursor.fi + 1) + ' 个番茄）';
}

/** One progress line per item: "✅ 数学 2/2", "▶️ 语文 0/1", "⬜ 英语 0/3". */
export function progressLines(plan: readonly FocusItem[], cursor: FocusCursor | undefined): string[] {
  const at = cursor?.pi ?? 0;
  return plan.map((item, i) => {
    const mark = i < at ? '✅' : i === at ? '▶️' : '⬜';
    return mark + ' ' + item.subject + ' ' + item.done + '/' + item.count;
  });
}

/** Five stars for a score (none chosen reads as 4): 3 → "★★★☆☆". */
export function starsText(score: number | null): string {
  const s = score ?? DEFAULT_SCORE;
  return '★★★★★'.slice(0, s) + '☆☆☆☆☆'.slice(0, 5 - s);
}
