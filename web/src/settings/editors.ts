/**
 * The settings editors' changes to the working copy and how each is committed to AppState.
 *
 * Every keystroke in a field is written into the working copy at once (`typeInto`) and its
 * list saved, so that what a parent typed survives a closed window and the working copy never
 * lags behind the fields. When a field is left (its change event) the whole working copy is
 * committed as below; structural changes (add, delete, category, picker choices, reordering)
 * commit everything too.
 */
import { deepCopy } from '../core/defaults';
import { announce, renderToday, rescheduleReminders } from '../core/hooks';
import { renderCategoryBadges, renderProfileLine } from '../core/shell';
import { AppState, savePart, setPart } from '../core/state';
import type { AppStateShape } from '../core/types';
import { ensureWorkingCopy, type SettingsWorkingCopy } from '../core/workingCopy';
import {
  isRow,
  newAlarm,
  newGeneralPlan,
  newGoal,
  newReadingPlan,
  newScheduleRow,
  newTask,
  wholeNumber,
  type EditorPart,
  type ProfileField,
} from './rows';

/**
 * Commit: the seven live parts become deep copies of the working copy; all are saved (the
 * reminders re-armed after the alarms), then the Today tab and the header are redrawn.
 */
export function commitAll(): void {
  const wc = ensureWorkingCopy();
  for (const part of ['schedule', 'tasks', 'alarms'] as const) copyBack(wc, part);
  rescheduleReminders();
  for (const part of ['readingPlans', 'plans', 'shortTermMilestones'] as const) copyBack(wc, part);
  AppState.profile = deepCopy(wc.profile);
  savePart('profile');
  renderToday();
  announce('headerRefresh');
}

/** Copies one list back to AppState and saves it (a reading-plan or general-plan change). */
export function commitList(part: EditorPart): void {
  copyBack(ensureWorkingCopy(), part);
}

/** Copies the profile back and saves it, then redraws the header's profile line. */
export function commitProfile(): void {
  AppState.profile = deepCopy(ensureWorkingCopy().profile);
  savePart('profile');
  renderProfileLine();
}

function copyBack(wc: SettingsWorkingCopy, part: EditorPart): void {
  setPart(part, deepCopy(wc[part]) as AppStateShape[EditorPart]);
  savePart(part);
}

/**
 * The row at `index` of a list in the working copy, ready to be written to. An entry that is
 * not a record (damaged data) is replaced by an empty record here, so editing repairs it;
 * a task gets an id so that its check-ins have a key.
 */
export function editableRow(part: EditorPart, index: number): Record<string, unknown> | null {
  const list = ensureWorkingCopy()[part] as unknown[];
  if (!Number.isInteger(index) || index < 0 || index >= list.length) return null;
  if (!isRow(list[index])) list[index] = part === 'tasks' ? { id: 't' + Date.now() } : {};
  return list[index] as Record<string, unknown>;
}

/** The fields whose typed text is stored as a whole number. */
const NUMERIC = new Set(['daily', 'total']);

/**
 * Writes one typed value into the working copy: a text as typed, `daily` and `total` of the
 * plans as whole numbers, an alarm's tick as true or false. Returns false when the row does
 * not exist (any more).
 */
export function setField(part: EditorPart, index: number, field: string, value: string | boolean): boolean {
  const row = editableRow(part, index);
  if (!row || field === '__proto__') return false;
  if (typeof value === 'boolean') row[field] = value;
  else if (NUMERIC.has(field) && (part === 'readingPlans' || part === 'plans')) row[field] = wholeNumber(value);
  else row[field] = value;
  return true;
}

export function setProfileField(field: ProfileField, value: string): void {
  ensureWorkingCopy().profile[field] = value;
}

/**
 * One keystroke (or pick) in a field: its value goes into the working copy, its list is saved
 * and the parts of the header that read it are redrawn. Nothing else is drawn, so the field
 * keeps its caret.
 */
export function typeInto(part: EditorPart, index: number, field: string, value: string): void {
  if (!setField(part, index, field, value)) return;
  commitList(part);
  if (part === 'schedule') renderCategoryBadges();
}

export function typeIntoProfile(field: ProfileField, value: string): void {
  setProfileField(field, value);
  commitProfile();
}

const NEW_ROW: Record<EditorPart, () => unknown> = {
  schedule: newScheduleRow,
  tasks: () => newTask(),
  alarms: newAlarm,
  shortTermMilestones: () => newGoal(),
  readingPlans: () => newReadingPlan(),
  plans: () => newGeneralPlan(),
};

/** Appends the editor's new row to the working copy. */
export function addRow(part: EditorPart): void {
  (ensureWorkingCopy()[part] as unknown[]).push(NEW_ROW[part]());
}

/** Removes the row at a list index from the working copy; false when there is none. */
export function deleteRow(part: EditorPart, index: number): boolean {
  const list = ensureWorkingCopy()[part] as unknown[];
  if (!Number.isInteger(index) || index < 0 || index >= list.length) return false;
  list.splice(index, 1);
  return true;
}

export const DELETE_QUESTIONS: Record<EditorPart, string> = {
  schedule: '确定删除这条作息吗？删除后不可恢复。',
  tasks: '确定删除这条任务吗？删除后不可恢复。',
  alarms: '确定删除这个闹钟吗？删除后不可恢复。',
  shortTermMilestones: '确定删除这个短期目标吗？删除后不可恢复。',
  readingPlans: '确定删除这本书的阅读计划吗？删除后不可恢复。',
  plans: '确定删除这个计划吗？删除后不可恢复。',
};

/** Puts the schedule into a new order given as the old indexes: [2, 0, 1] → third, first, second. */
export function reorderSchedule(order: readonly number[]): void {
  const wc = ensureWorkingCopy();
  const old = wc.schedule;
  if (order.length !== old.length) return;
  wc.schedule = order.map((i) => old[i]!);
}
