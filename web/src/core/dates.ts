/**
 * Local calendar dates. A date key is YYYY-MM-DD in local time; keys compare as text in
 * chronological order. Day stepping always goes through `new Date(y, m, d + n)`, never by
 * adding 86,400,000 ms, so that it stays right across daylight-saving changes.
 */

export type DateKey = string;

const pad2 = (n: number): string => (n < 10 ? '0' : '') + n;

/** The date key of a moment (a Date or milliseconds since 1970). */
export function dateKeyOf(moment: Date | number): DateKey {
  const d = typeof moment === 'number' ? new Date(moment) : moment;
  const y = d.getFullYear();
  const yText = y >= 0 && y < 10000 ? String(y).padStart(4, '0') : String(y);
  return `${yText}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

/** Today's date key on the device clock. */
export function todayKey(now: Date | number = Date.now()): DateKey {
  return dateKeyOf(now);
}

/** HH:MM of a moment. */
export function timeText(moment: Date | number): string {
  const d = typeof moment === 'number' ? new Date(moment) : moment;
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

const DATE_KEY_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** True for a well-formed key of a real calendar date ("2026-02-30" is not one). */
export function isDateKey(value: unknown): value is DateKey {
  if (typeof value !== 'string') return false;
  const m = DATE_KEY_RE.exec(value);
  if (!m) return false;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return dateKeyOf(d) === value;
}

/**
 * Local midnight of a date key, or null when the text is not a date key.
 * Lenient about zero padding ("2026-8-1") because user-typed dates may lack it.
 */
export function parseDateKey(key: string): Date | null {
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(String(key ?? '').trim());
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  d.setFullYear(Number(m[1]));
  return Number.isNaN(d.getTime()) ? null : d;
}

/** The key n calendar days after (n < 0: before) the given key. addDays("2026-03-31", 1) = "2026-04-01". */
export function addDays(key: DateKey, n: number): DateKey {
  const d = parseDateKey(key);
  if (!d) return key;
  return dateKeyOf(new Date(d.getFullYear(), d.getMonth(), d.getDate() + n));
}

/** D(n): the key of the day n days before today. */
export function daysAgo(n: number, now: Date | number = Date.now()): DateKey {
  const d = typeof now === 'number' ? new Date(now) : now;
  return dateKeyOf(new Date(d.getFullYear(), d.getMonth(), d.getDate() - n));
}

/**
 * Whole calendar days from `from` to `to` (negative when `to` is earlier), or NaN when
 * either is not a date. Counted on the calendar, so a 23-hour DST day still counts 1.
 */
export function daysBetween(from: DateKey, to: DateKey): number {
  const a = parseDateKey(from);
  const b = parseDateKey(to);
  if (!a || !b) return NaN;
  const ua = Date.UTC(a.getFullYear(), a.getMonth(), a.getDate());
  const ub = Date.UTC(b.getFullYear(), b.getMonth(), b.getDate());
  return Math.round((ub - ua) / 86_400_000);
}

/** Weekday number of a key, Monday 1 … Sunday 7. */
export function isoWeekday(key: DateKey): number {
  const d = parseDateKey(key);
  const w = d ? d.getDay() : 0;
  return w === 0 ? 7 : w;
}

/** Monday and Sunday of the week (Monday to Sunday) holding today. */
export function weekRange(now: Date | number = Date.now()): { monday: DateKey; sunday: DateKey } {
  const today = todayKey(now);
  const n = isoWeekday(today);
  return { monday: addDays(today, -(n - 1)), sunday: addDays(today, 7 - n) };
}

const WEEKDAY_NAMES = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'] as const;

/** "周日" … "周六" for today. */
export function weekdayName(now: Date | number = Date.now()): string {
  const d = typeof now === 'number' ? new Date(now) : now;
  return WEEKDAY_NAMES[d.getDay()]!;
}

/**
 * Whole years of age on today's date, or null for an empty or unreadable birthday.
 * ageInYears("2018-01-07") is 8 on 2026-01-07 and 7 on 2026-01-06.
 */
export function ageInYears(birthday: string | null | undefined, now: Date | number = Date.now()): number | null {
  if (!birthday) return null;
  const b = parseDateKey(birthday);
  if (!b) return null;
  const t = typeof now === 'number' ? new Date(now) : now;
  let years = t.getFullYear() - b.getFullYear();
  if (t.getMonth() < b.getMonth() || (t.getMonth() === b.getMonth() && t.getDate() < b.getDate())) years -= 1;
  return years;
}

/** The day the count of the date badge starts from when the profile names none. */
export const DEFAULT_START_DATE = '2026-08-01';

/**
 * Days shown after "已陪伴你": calendar days from the start to today plus one, so the start
 * day itself is day 1 and a start in the future gives 0 or less.
 */
export function daysWithUs(startDate: string | null | undefined, now: Date | number = Date.now()): number {
  const start = startDate && parseDateKey(startDate) ? startDate : DEFAULT_START_DATE;
  return daysBetween(start, todayKey(now)) + 1;
}
