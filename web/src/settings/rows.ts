/**
 * Pure rules of the settings editors: what a stored value shows as in a field, how numbers are
 * read back, the new row of each editor, the order of the alarm rows and the category share
 * summary above the schedule.
 */
import { todayKey } from '../core/dates';
import { isPlainObject, oneOf } from '../core/guards';
import { EDITABLE_PARTS, PARTS } from '../core/parts';
import type { WorkingCopyPart } from '../core/workingCopy';
import { SCHEDULE_CATEGORIES } from '../core/shell';
import type { Alarm, GeneralPlan, ReadingPlan, ScheduleRow, ShortTermGoal, Task } from '../core/types';

/** The lists the settings editors change, by the names of their AppState parts (the table of parts says which). */
export type EditorPart = Exclude<WorkingCopyPart, 'profile'>;
export const EDITOR_PARTS = EDITABLE_PARTS.filter((p) => PARTS[p].kind === 'list') as readonly EditorPart[];
export const isEditorPart = oneOf(EDITOR_PARTS);

export const PROFILE_FIELDS = ['name', 'gender', 'birthday', 'stage', 'startDate'] as const;
export type ProfileField = (typeof PROFILE_FIELDS)[number];
export const isProfileField = oneOf(PROFILE_FIELDS);

/**
 * What a stored text shows as in a field: the text itself; a number as its digits; anything
 * else (a record, a list, null from a damaged backup) as an empty field, so that the row is
 * still drawn and editing it writes a proper text back.
 */
export function fieldText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return '';
}

/**
 * A daily amount or total as a field shows it: a whole number, empty for 0 and for anything
 * that does not read as one. 300 → "300", -300 → "-300", 0 → "", "abc" → "".
 */
export function amountText(v: unknown): string {
  const n = typeof v === 'number' ? Math.trunc(v) : typeof v === 'string' ? wholeNumber(v) : 0;
  return Number.isFinite(n) && n !== 0 ? String(n) : '';
}

/**
 * A whole number from the leading digits of a typed text, an optional minus sign included;
 * 0 when there are none. "300页" → 300, " -12.5" → -12, "页300" → 0, "" → 0.
 */
export function wholeNumber(text: string): number {
  const m = /^\s*(-?\d+)/.exec(text);
  if (!m) return 0;
  const n = Number.parseInt(m[1]!, 10);
  return Number.isSafeInteger(n) ? n || 0 : 0;
}

/** A record to edit: list entries that are not records (damaged data) are replaced by one. */
export const isRow = isPlainObject;

// ---- new rows --------------------------------------------------------------------------

export function newScheduleRow(): ScheduleRow {
  return { time: '', content: '', emoji: '📌', type: '', day: '每天' };
}

export function newTask(now: number = Date.now()): Task {
  return { id: 't' + now, name: '', target: '', emoji: '✅' };
}

export function newAlarm(): Alarm {
  return { time: '', content: '', enabled: true, repeat: 'daily' };
}

export function newGoal(now: number = Date.now()): ShortTermGoal {
  return { date: todayKey(now), name: '新目标' };
}

export function newReadingPlan(now: number = Date.now()): ReadingPlan {
  return { id: 'book' + now, name: '', mode: 'pages', startDate: todayKey(now) };
}

export function newGeneralPlan(now: number = Date.now()): GeneralPlan {
  return { id: 'plan' + now, name: '', unit: '', daily: 0, total: 0, startDate: todayKey(now) };
}

// ---- alarm rows ------------------------------------------------------------------------

/**
 * The list indexes of the alarms in the order their rows are shown: by time as text, empty
 * first, equal times in list order. ["21:00", "", "07:30"] → [1, 2, 0].
 */
export function alarmRowOrder(alarms: readonly unknown[]): number[] {
  const time = (i: number) => (isRow(alarms[i]) ? fieldText(alarms[i].time) : '');
  return alarms
    .map((_, i) => i)
    .sort((a, b) => {
      const ta = time(a);
      const tb = time(b);
      return ta < tb ? -1 : ta > tb ? 1 : a - b;
    });
}

// ---- day, repeat and unit choices --------------------------------------------------------

export const DAY_CHOICES = [
  { value: '每天', emoji: '📅' },
  { value: '工作日', emoji: '💼' },
  { value: '节假日', emoji: '🎉' },
] as const;

/** The day button's icon: 📅 for 每天 and anything unknown. */
export function dayEmoji(day: unknown): string {
  return DAY_CHOICES.find((d) => d.value === day)?.emoji ?? '📅';
}

/** The day a row applies on, as its button's tooltip and the day picker's selection. */
export function dayLabel(day: unknown): string {
  return typeof day === 'string' && day !== '' ? day : '每天';
}

export const REPEAT_CHOICES = [
  { value: 'daily', emoji: '📅', label: '每天' },
  { value: 'weekday', emoji: '💼', label: '工作日' },
  { value: 'weekend', emoji: '🎉', label: '周末' },
  { value: 'once', emoji: '1️⃣', label: '单次' },
] as const;

/** The repeat choice an alarm shows: daily when missing or unknown. */
export function repeatChoice(repeat: unknown): (typeof REPEAT_CHOICES)[number] {
  return REPEAT_CHOICES.find((r) => r.value === repeat) ?? REPEAT_CHOICES[0];
}

export const READING_MODES = [
  { value: 'pages', label: '页' },
  { value: 'chapters', label: '章回' },
  { value: 'time', label: '分钟' },
] as const;

// ---- category share summary ---------------------------------------------------------------

/** Minutes of H:MM or HH:MM after trimming, or null. "7:05" → 425, "7:5" → null. */
function clockMinutes(text: string): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

/**
 * Minutes a schedule row lasts: its time must be exactly two clock times joined by "-";
 * an end before the start runs over midnight. "23:00-01:00" → 120, "21:00" → 0,
 * "08:00-08:00" → 0.
 */
export function rowDuration(time: unknown): number {
  const parts = fieldText(time).split('-');
  if (parts.length !== 2) return 0;
  const start = clockMinutes(parts[0]!);
  const end = clockMinutes(parts[1]!);
  if (start === null || end === null) return 0;
  const d = end - start;
  return d < 0 ? d + 1440 : d;
}

export interface CategoryShare {
  id: string;
  color: string;
  percent: number;
}

/**
 * Each category's share of the scheduled minutes. Only rows of the four categories count; a
 * row of any other type (or none) is left out. [08:00-09:00 学习, 23:00-01:00 休息] →
 * 学习 33, 运动 0, 娱乐 0, 休息 67.
 */
export function scheduleShares(schedule: readonly unknown[]): CategoryShare[] {
  const minutes = new Map<string, number>();
  for (const row of schedule) {
    if (!isRow(row)) continue;
    if (!SCHEDULE_CATEGORIES.some((c) => c.id === row.type)) continue;
    const d = rowDuration(row.time);
    minutes.set(row.type as string, (minutes.get(row.type as string) ?? 0) + d);
  }
  let sum = 0;
  for (const m of minutes.values()) sum += m;
  return SCHEDULE_CATEGORIES.map((c) => ({
    id: c.id,
    color: c.color,
    percent: sum === 0 ? 0 : Math.round(((minutes.get(c.id) ?? 0) * 100) / sum),
  }));
}

// ---- reordering --------------------------------------------------------------------------

/**
 * Moves the entry at `from` so that it stands right before (`after` false) or right after
 * the entry now at `to`. move([a, b, c], 2, 0, false) → [c, a, b].
 */
export function moveEntry<T>(list: readonly T[], from: number, to: number, after: boolean): T[] {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return [...list];
  const out = [...list];
  const [moved] = out.splice(from, 1);
  const at = (to > from ? to - 1 : to) + (after ? 1 : 0);
  out.splice(at, 0, moved!);
  return out;
}
