/**
 * The companion history: one summary per day of the runs that ended that day, kept as a JSON
 * list under its own key, read and written as text each time (it is not part of AppState).
 * Sample data writes records whose `date` is a date key, whose times are HH:MM texts and whose
 * score is on a 0–100 scale; every reader here takes both forms and skips what it cannot read.
 */
import { KEY_COMPANION_HISTORY, KEY_COMPANION_HISTORY_CLEANED } from '../core/keys';
import { parseDateKey } from '../core/dates';
import { readText, removeValue, saveValue, writeText } from '../core/storage';
import { isPlainObject } from '../core/guards';

export interface HistoryRecord {
  date: number;
  start: number;
  end: number;
  total: number;
  distract: number;
  score: number;
  name: string;
  note: string;
}

/** The stored history as a list; anything else (missing, unreadable, not a list) reads as empty. */
export function readHistory(): unknown[] {
  const text = readText(KEY_COMPANION_HISTORY);
  if (!text) return [];
  try {
    const v: unknown = JSON.parse(text);
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

/** Local midnight of the day holding `moment`, in milliseconds. */
export function midnightOf(moment: number): number {
  const d = new Date(moment);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/**
 * Puts a record into the history list in place: it replaces the record with the same numeric
 * `date` where one exists, otherwise it goes at the end. Entries it cannot read stay as they are.
 */
export function upsertHistory(list: unknown[], record: HistoryRecord): void {
  const at = list.findIndex((r) => isPlainObject(r) && r.date === record.date);
  if (at >= 0) list[at] = record;
  else list.push(record);
}

/** Reads the history, puts the record in, writes it back. */
export function saveHistoryRecord(record: HistoryRecord): void {
  const list = readHistory();
  upsertHistory(list, record);
  saveValue(KEY_COMPANION_HISTORY, list);
}

/**
 * The one-time clean at start-up: the history is removed and the flag set, once per storage.
 * Returns whether it ran.
 */
export function cleanHistoryOnce(): boolean {
  if (readText(KEY_COMPANION_HISTORY_CLEANED) !== null) return false;
  removeValue(KEY_COMPANION_HISTORY);
  writeText(KEY_COMPANION_HISTORY_CLEANED, '1');
  return true;
}

/**
 * The local midnight a record's `date` stands for: a number as it is, a date key as that day's
 * local midnight; null for anything else.
 */
export function recordDay(date: unknown): number | null {
  if (typeof date === 'number') return Number.isFinite(date) ? date : null;
  if (typeof date === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(date)) {
    const d = parseDateKey(date);
    return d ? d.getTime() : null;
  }
  return null;
}

function pomodoros(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

export interface Totals {
  week: number;
  month: number;
  streak: number;
}

/**
 * Pomodoros of this week (from Monday) and of this calendar month, and the streak of days with a
 * record, ending today. Only records whose `date` is a number count toward the streak, and only
 * when it is exactly a day's local midnight; without a record for today the streak is 0.
 *
 * Records for today, yesterday and the day before → streak 3; none for today → 0.
 */
export function historyTotals(list: readonly unknown[], now: number = Date.now()): Totals {
  const t = new Date(now);
  const y = t.getFullYear();
  const m = t.getMonth();
  const d = t.getDate();
  const monday = new Date(y, m, d - ((t.getDay() + 6) % 7)).getTime();
  const monthStart = new Date(y, m, 1).getTime();
  const nextMonth = new Date(y, m + 1, 1).getTime();
  let week = 0;
  let month = 0;
  const days = new Set<number>();
  for (const r of list) {
    if (!isPlainObject(r)) continue;
    const day = recordDay(r.date);
    if (day === null) continue;
    const total = pomodoros(r.total);
    if (day >= monday) week += total;
    if (day >= monthStart && day < nextMonth) month += total;
    if (typeof r.date === 'number') days.add(r.date);
  }
  let streak = 0;
  while (days.has(new Date(y, m, d - streak).getTime())) streak += 1;
  return { week, month, streak };
}
