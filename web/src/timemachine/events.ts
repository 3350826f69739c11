/**
 * The growth events of the time machine: one dated list derived from what the other features
 * stored (the profile's start date, goals reached, task check-in days, height and weight,
 * companion runs, finished books and finished plans). Nothing here is stored; every source may
 * hold values of a wrong shape, which yield no event or an event without a day, never a throw.
 */
import { dateKeyOf, todayKey, type DateKey } from '../core/dates';
import { isPlainObject } from '../core/guards';
import { ownValue } from '../core/ownProps';
import { GENERAL, generalUnit, progressOfAll, READING, type AnyPlan, type PlanKind } from '../plans/progress';

export const EVENT_TYPES = ['enable', 'milestone', 'topgoal', 'task', 'health', 'companion', 'book', 'plan'] as const;
export type EventType = (typeof EVENT_TYPES)[number];

export interface TypeMeta {
  icon: string;
  label: string;
  /** A CSS colour; the start of use follows the theme's accent. */
  color: string;
}

/** The event types in legend order. */
export const TYPE_META: Readonly<Record<EventType, TypeMeta>> = {
  enable: { icon: '🚀', label: '启用', color: 'var(--accent)' },
  milestone: { icon: '🎯', label: '目标达成', color: '#ff8a3d' },
  topgoal: { icon: '⭐', label: '置顶目标达成', color: '#ff5c8a' },
  task: { icon: '✅', label: '任务打卡', color: '#3da85b' },
  health: { icon: '📏', label: '身高体重', color: '#2f9bd6' },
  companion: { icon: '🤝', label: '学伴', color: '#e07ad6' },
  book: { icon: '📚', label: '读完一本书', color: '#d6a32f' },
  plan: { icon: '🏆', label: '完成计划', color: '#c0843a' },
};

export interface GrowthEvent {
  /** YYYY-MM-DD, or empty when the source's date could not be read (such events show nowhere). */
  date: DateKey;
  type: EventType;
  title: string;
  sub: string;
}

/** Everything the derivation reads, as stored (shapes unchecked). */
export interface EventSources {
  profile: unknown;
  goals: unknown;
  achievements: unknown;
  tasks: unknown;
  taskCheck: unknown;
  health: unknown;
  history: unknown;
  readingPlans: unknown;
  reading: unknown;
  plans: unknown;
  planLogs: unknown;
}

const text = (v: unknown): string => (v == null ? '' : String(v));
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const records = (v: unknown): Array<Record<string, unknown>> => list(v).filter(isPlainObject);

const DAY_RE = /^\d{4}-\d{2}-\d{2}$/;
const LENIENT_DAY_RE = /^\s*(\d{4})-(\d{1,2})-(\d{1,2})\s*$/;
const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

/** True when the month (1–12) of that year has that day. realDay(2028, 2, 29) is true. */
function realDay(y: number, m: number, d: number): boolean {
  if (m < 1 || m > 12 || d < 1) return false;
  const leap = m === 2 && y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0);
  return d <= MONTH_DAYS[m - 1]! + (leap ? 1 : 0);
}

/**
 * The day a stored date names: a date key as it is, an unpadded one ("2026-8-1") padded;
 * anything else (numbers, "2026-02-30", free text) gives the empty date.
 */
export function dayOf(v: unknown): DateKey {
  if (typeof v !== 'string') return '';
  if (DAY_RE.test(v)) return realDay(Number(v.slice(0, 4)), Number(v.slice(5, 7)), Number(v.slice(8))) ? v : '';
  const m = LENIENT_DAY_RE.exec(v);
  if (!m || !realDay(Number(m[1]), Number(m[2]), Number(m[3]))) return '';
  return `${m[1]}-${m[2]!.padStart(2, '0')}-${m[3]!.padStart(2, '0')}`;
}

/**
 * The day of a companion record's `date`: a finite number is a moment and gives its local day;
 * a text holding a YYYY-MM-DD date gives that date (when it exists); other texts are read as a
 * date and give its local day; anything unreadable gives the empty date.
 * 1765900800000 → its local day; "2026-12-01" → "2026-12-01"; "2026-12-01T08:00" → "2026-12-01";
 * "Dec 1, 2026" → "2026-12-01"; "昨天" → "".
 */
export function companionDay(v: unknown): DateKey {
  if (typeof v === 'number') return Number.isFinite(v) && Math.abs(v) <= 8.64e15 ? dateKeyOf(v) : '';
  if (typeof v !== 'string') return '';
  const m = /(\d{4})-(\d{2})-(\d{2})/.exec(v);
  if (m) return realDay(Number(m[1]), Number(m[2]), Number(m[3])) ? m[0] : '';
  if (v.trim() === '') return '';
  const t = new Date(v).getTime();
  return Number.isFinite(t) ? dateKeyOf(t) : '';
}

/** A stored number read leniently ("85" → 85); NaN for anything else. */
function numeric(v: unknown): number {
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '') return Number(v);
  return NaN;
}

/**
 * Full stars of a companion score. Runs recorded by the timer store the star count itself
 * (1–5); older and sample records store a score out of 100. A score of 5 or less is therefore
 * a star count, a larger one shows round(score ÷ 20); both clamped to 0–5.
 * 3 → 3, 4.6 → 5, 85 → 4, 95 → 5, 140 → 5, -2 → 0, "abc" → 0.
 */
export function starCount(score: unknown): number {
  const n = numeric(score);
  if (!Number.isFinite(n)) return 0;
  const stars = Math.round(n <= 5 ? n : n / 20);
  return Math.min(5, Math.max(0, stars));
}

/** Five characters: that many "★", then "☆". */
export function starText(score: unknown): string {
  const full = starCount(score);
  return '★'.repeat(full) + '☆'.repeat(5 - full);
}

/** A count shown in a sub line: a number as stored, 0 when missing or not a number. */
function countText(v: unknown): string {
  const n = numeric(v);
  return Number.isFinite(n) ? String(n) : '0';
}

const READING_UNITS: Record<string, string> = { pages: ' 页', chapters: ' 章', time: ' 分钟' };

function planEvents(
  plans: unknown,
  log: unknown,
  kind: PlanKind,
  make: (plan: AnyPlan, p: { startDate: string; days: number; total: number }) => Omit<GrowthEvent, 'date'>,
  finished: AnyPlan[],
): GrowthEvent[] {
  const own = records(plans) as unknown as AnyPlan[];
  const { progress, finished: now } = progressOfAll(own, list(log), kind);
  for (const f of now) {
    const plan = own.find((p) => text(p.id) === f.id);
    if (plan) finished.push(plan);
  }
  const events: GrowthEvent[] = [];
  own.forEach((plan, i) => {
    const p = progress[i];
    if (!p?.done) return;
    events.push({ date: dayOf(p.finishDate), ...make(plan, p) });
  });
  return events;
}

/**
 * Every event in derivation order (start of use, goals, check-ins, height and weight, companion,
 * books, plans; within a kind, source order), before the future filter and the ordering.
 * Plans whose log reaches their total are finished in place (negated total, finish date = the
 * last log day) and listed in `finished`, for the caller to save.
 */
export function collectEvents(src: EventSources, finished: AnyPlan[] = []): GrowthEvent[] {
  const events: GrowthEvent[] = [];

  // Start of use.
  if (isPlainObject(src.profile) && text(src.profile.startDate) !== '') {
    const name = text(src.profile.name);
    events.push({
      date: dayOf(src.profile.startDate),
      type: 'enable',
      title: '启用「Orlune」',
      sub: name ? name + ' 开始使用' : '开始使用',
    });
  }

  // Goals reached: an achievement record {done, date}, or a bare value in older data.
  const achievements = isPlainObject(src.achievements) ? src.achievements : {};
  for (const goal of records(src.goals)) {
    const name = text(goal.name);
    const own = text(goal.date);
    const rec = ownValue(achievements, own + '||' + name);
    const reached = isPlainObject(rec) ? rec.done === true : rec === true;
    if (!reached) continue;
    const marked = isPlainObject(rec) && text(rec.date) !== '' ? rec.date : own;
    const pinned = goal.pinned === true;
    events.push({
      date: dayOf(marked),
      type: pinned ? 'topgoal' : 'milestone',
      title: (pinned ? '置顶目标达成：' : '目标达成：') + name,
      sub: '原定 ' + own,
    });
  }

  // Task check-ins: one event per day with at least one ticked task.
  const names = new Map<string, string>();
  for (const t of records(src.tasks)) {
    const id = text(t.id);
    if (!names.has(id)) names.set(id, text(t.name));
  }
  const check = isPlainObject(src.taskCheck) ? src.taskCheck : {};
  for (const day of Object.keys(check).sort()) {
    const ticks = check[day];
    if (!isPlainObject(ticks)) continue;
    const ids = Object.keys(ticks).filter((id) => ticks[id] === true);
    if (ids.length === 0) continue;
    events.push({
      date: dayOf(day),
      type: 'task',
      title: '任务打卡 ×' + ids.length,
      sub: ids.map((id) => names.get(id) ?? '').join('、'),
    });
  }

  // Height and weight, values as stored.
  for (const r of records(src.health)) {
    events.push({
      date: dayOf(r.date),
      type: 'health',
      title: '身高体重记录',
      sub: '身高 ' + text(r.height) + ' cm · 体重 ' + text(r.weight) + ' kg',
    });
  }

  // Companion runs.
  for (const r of records(src.history)) {
    events.push({
      date: companionDay(r.date),
      type: 'companion',
      title: '学伴 · ' + text(r.name),
      sub: '专注 ' + countText(r.total) + ' 个番茄 · 走神 ' + countText(r.distract) + ' 次 · 评分 ' + starText(r.score),
    });
  }

  // Books and plans finished.
  events.push(
    ...planEvents(
      src.readingPlans,
      src.reading,
      READING,
      (plan, p) => ({
        type: 'book',
        title: '读完《' + text(plan.name) + '》',
        sub:
          '起 ' +
          p.startDate +
          ' · 共 ' +
          p.days +
          ' 天 · ' +
          p.total +
          (READING_UNITS[text((plan as { mode?: unknown }).mode)] ?? ' 页'),
      }),
      finished,
    ),
    ...planEvents(
      src.plans,
      src.planLogs,
      GENERAL,
      (plan, p) => ({
        type: 'plan',
        title: '完成计划：' + text(plan.name),
        sub: '起 ' + p.startDate + ' · 共 ' + p.days + ' 天 · ' + p.total + (generalUnit(plan) || ' 次'),
      }),
      finished,
    ),
  );
  return events;
}

/**
 * The events as the views use them: those dated after today dropped, the rest latest first;
 * events of one day keep their derivation order (the sort is stable), and events without a
 * day go last.
 */
export function orderEvents(events: readonly GrowthEvent[], today: DateKey): GrowthEvent[] {
  // Bucketed by day in derivation order, then the days sorted: the same result as a stable
  // sort of the whole list, with far fewer comparisons (ten years hold ~3,650 days, ~8,000 events).
  const days = new Map<DateKey, GrowthEvent[]>();
  for (const e of events) {
    if (e.date > today) continue;
    const day = days.get(e.date);
    if (day) day.push(e);
    else days.set(e.date, [e]);
  }
  const keys = [...days.keys()].sort((a, b) => (a < b ? 1 : a > b ? -1 : 0));
  const out: GrowthEvent[] = [];
  for (const k of keys) for (const e of days.get(k)!) out.push(e);
  return out;
}

/** Derives, filters and orders: the list of the time machine. */
export function deriveEvents(src: EventSources, today: DateKey = todayKey(), finished: AnyPlan[] = []): GrowthEvent[] {
  return orderEvents(collectEvents(src, finished), today);
}

/** The events grouped by day, each day in list order; events without a day belong to none. */
export function groupByDay(events: readonly GrowthEvent[]): Map<DateKey, GrowthEvent[]> {
  const days = new Map<DateKey, GrowthEvent[]>();
  for (const e of events) {
    if (e.date === '') continue;
    const day = days.get(e.date);
    if (day) day.push(e);
    else days.set(e.date, [e]);
  }
  return days;
}
