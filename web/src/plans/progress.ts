/**
 * Progress of reading plans and general plans from their daily logs, and the automatic finish.
 * Both kinds work alike; `PlanKind` holds what differs (where the lists live, the id member of
 * a log entry, the unit label). Stored lists may hold wrong types: every amount, total and date
 * is read leniently and nothing is changed by reading.
 */
import { daysBetween, parseDateKey } from '../core/dates';
import type { GeneralPlan, PlanLogEntry, ReadingLogEntry, ReadingPlan } from '../core/types';
import { isPlainObject } from '../core/guards';

export type AnyPlan = ReadingPlan | GeneralPlan;
export type AnyLogEntry = ReadingLogEntry | PlanLogEntry;

export interface PlanProgress {
  read: number;
  total: number;
  pct: number;
  done: boolean;
  startDate: string;
  finishDate: string;
  days: number;
}

export interface PlanKind {
  plansPart: 'readingPlans' | 'plans';
  logPart: 'reading' | 'planLogs';
  /** The member of a log entry naming its plan. */
  idField: 'bookId' | 'planId';
  unitOf: (plan: AnyPlan) => string;
}

/** Unit label of a reading plan's mode: chapters → 章回, time → 分钟, anything else → 页. */
export function readingUnit(plan: AnyPlan): string {
  const mode = (plan as ReadingPlan).mode;
  return mode === 'chapters' ? '章回' : mode === 'time' ? '分钟' : '页';
}

/** Unit label of a general plan: its unit without surrounding spaces, or empty. */
export function generalUnit(plan: AnyPlan): string {
  const unit = (plan as GeneralPlan).unit;
  return unit == null ? '' : String(unit).trim();
}

export const READING: PlanKind = {
  plansPart: 'readingPlans',
  logPart: 'reading',
  idField: 'bookId',
  unitOf: readingUnit,
};
export const GENERAL: PlanKind = { plansPart: 'plans', logPart: 'planLogs', idField: 'planId', unitOf: generalUnit };

/** A stored number read leniently: "200" → 200, "abc" / null / {} → 0. */
export function numberOf(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

const textOf = (v: unknown): string => (v == null ? '' : String(v));

/** The sum, earliest and latest date of one plan's log entries. */
export interface LogSummary {
  read: number;
  earliest: string;
  latest: string;
}

/**
 * One pass over a log: the summary of every plan id it names. Dates compare as text; entries
 * without a date add their amount but no date.
 */
export function summariseLog(log: readonly unknown[], idField: PlanKind['idField']): Map<string, LogSummary> {
  const byId = new Map<string, LogSummary>();
  for (const e of log) {
    if (!isPlainObject(e)) continue;
    const id = textOf(e[idField]);
    let s = byId.get(id);
    if (!s) {
      s = { read: 0, earliest: '', latest: '' };
      byId.set(id, s);
    }
    s.read += numberOf(e.amount);
    const date = typeof e.date === 'string' ? e.date : '';
    if (date !== '') {
      if (s.earliest === '' || date < s.earliest) s.earliest = date;
      if (date > s.latest) s.latest = date;
    }
  }
  return byId;
}

const EMPTY_SUMMARY: LogSummary = { read: 0, earliest: '', latest: '' };

/**
 * The automatic finish of one plan, in place: a positive total that the log reaches, with no
 * finish date yet, is negated and the finish date becomes the latest log date. Returns whether
 * the plan changed. Total 200, entries 150 and 60 on 03-01 and 03-05 → total −200, finish 03-05.
 */
export function autoFinish(plan: AnyPlan, summary: LogSummary = EMPTY_SUMMARY): boolean {
  const total = numberOf(plan.total);
  if (total <= 0 || textOf(plan.finishDate) !== '' || summary.read < total) return false;
  plan.total = -total;
  plan.finishDate = summary.latest;
  return true;
}

/**
 * The progress of one plan from its log summary (after the automatic finish, if any).
 * Total 200 with 199 read shows 100 % (99.5 rounds up) and is not done yet.
 */
export function planProgress(plan: AnyPlan, summary: LogSummary = EMPTY_SUMMARY): PlanProgress {
  const stored = numberOf(plan.total);
  const total = Math.abs(stored);
  const read = summary.read;
  const finishDate = textOf(plan.finishDate);
  const done = finishDate !== '' || (stored > 0 && read >= stored) || stored < 0;
  const startDate = textOf(plan.startDate) || summary.earliest;
  let days = 0;
  if (done && startDate !== '' && finishDate !== '' && parseDateKey(startDate) && parseDateKey(finishDate)) {
    days = Math.max(1, daysBetween(startDate, finishDate) + 1);
  }
  return {
    read,
    total,
    pct: total > 0 ? Math.min(100, Math.round((read * 100) / total)) : 0,
    done,
    startDate,
    finishDate,
    days,
  };
}

/**
 * Progress of every plan of a list, doing the automatic finish where it applies. `finished`
 * lists the plans that finished just now (in list order), so the caller can save the list and
 * make the same change in the settings working copy.
 */
export function progressOfAll(
  plans: readonly AnyPlan[],
  log: readonly unknown[],
  kind: PlanKind,
): { progress: PlanProgress[]; finished: Array<{ id: string; total: number; finishDate: string }> } {
  const summaries = summariseLog(log, kind.idField);
  const finished: Array<{ id: string; total: number; finishDate: string }> = [];
  const progress = plans.map((plan) => {
    const summary = summaries.get(textOf(plan.id)) ?? EMPTY_SUMMARY;
    if (autoFinish(plan, summary)) {
      finished.push({ id: textOf(plan.id), total: numberOf(plan.total), finishDate: textOf(plan.finishDate) });
    }
    return planProgress(plan, summary);
  });
  return { progress, finished };
}

/** The progress of one plan (used by the time machine); may finish it automatically. */
export function progressOfPlan(plan: AnyPlan, log: readonly unknown[], kind: PlanKind): PlanProgress {
  const summary = summariseLog(
    log.filter((e) => isPlainObject(e) && textOf(e[kind.idField]) === textOf(plan.id)),
    kind.idField,
  ).get(textOf(plan.id));
  autoFinish(plan, summary);
  return planProgress(plan, summary);
}

/**
 * The log in the order it is listed and exported: by date, latest first, comparing as text;
 * entries of the same date keep the order they were logged in. Entries that are not records
 * are left out (they cannot be drawn), so the positions refer to this list.
 */
export function sortedLog<E extends AnyLogEntry>(log: readonly unknown[]): E[] {
  const entries = log.filter(isPlainObject) as unknown as E[];
  const dateOf = (e: E): string => (typeof e.date === 'string' ? e.date : textOf(e.date));
  return entries
    .map((e, i) => ({ e, i, d: dateOf(e) }))
    .sort((a, b) => (a.d < b.d ? 1 : a.d > b.d ? -1 : a.i - b.i))
    .map((x) => x.e);
}
