import { blankDietRecord, defaultGoalsFallback, defaultsCopy } from './defaults';
import { isPlainObject } from './guards';
import { PART_KEYS, PART_NAMES } from './keys';
import { hasValue, loadValue, saveValue } from './storage';
import type { Alarm, AppStateShape, MineRecord, PartName } from './types';

/**
 * AppState: the one in-memory record of all user data. Views read and change it directly,
 * then save the part they changed with `savePart`.
 */
export const AppState: AppStateShape = {
  schedule: defaultsCopy('schedule'),
  tasks: defaultsCopy('tasks'),
  alarms: defaultsCopy('alarms'),
  taskCheck: {},
  reading: [],
  milestoneDone: {},
  shortTermMilestones: defaultGoalsFallback(),
  readingPlans: defaultsCopy('readingPlans'),
  plans: defaultsCopy('plans'),
  planLogs: [],
  profile: null,
  companion: null,
  recipe: blankDietRecord(),
  mine: { anonId: '', firstUseDate: 0, profile: null },
};

/** Saves one part under its key; false when storage refused the write. */
export function savePart(part: PartName): boolean {
  return saveValue(PART_KEYS[part], AppState[part]);
}

/** Saves the fourteen parts in the order of the state table. */
export function saveAll(): void {
  for (const part of PART_NAMES) savePart(part);
}

/**
 * Turns any stored alarm list into well-formed alarms of exactly four fields.
 * normaliseAlarms([{ time: "07:30" }]) → [{ time: "07:30", content: "", enabled: true, repeat: "daily" }];
 * an `enabled` of "no" still counts as enabled — only `false` switches an alarm off.
 */
export function normaliseAlarms(value: unknown): Alarm[] {
  if (!Array.isArray(value)) return [];
  return value.map((item: unknown) => {
    const a = isPlainObject(item) ? item : {};
    return {
      time: a.time == null ? '' : (a.time as string),
      content: a.content == null ? '' : (a.content as string),
      enabled: a.enabled !== false,
      repeat: a.repeat == null || a.repeat === '' ? 'daily' : (a.repeat as string),
    };
  });
}

const ANON_ID_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

/** An 8-character installation id, each character uniform over the 32-character alphabet. */
export function newAnonId(): string {
  const bytes = new Uint8Array(8);
  if (globalThis.crypto?.getRandomValues) globalThis.crypto.getRandomValues(bytes);
  else for (let i = 0; i < 8; i++) bytes[i] = Math.floor(Math.random() * 256);
  // 256 is a multiple of 32, so taking the low five bits keeps the draw uniform.
  return Array.from(bytes, (b) => ANON_ID_ALPHABET[b & 31]).join('');
}

let freshInstall = false;

/** True when none of the schedule, task and alarm keys existed at this start. */
export function isFreshInstall(): boolean {
  return freshInstall;
}

/** True when each user-made list is missing or empty. */
export function hasNoUserData(): boolean {
  const lists: PartName[] = ['schedule', 'tasks', 'alarms', 'shortTermMilestones', 'readingPlans', 'plans'];
  return lists.every((p) => {
    const v = AppState[p] as unknown;
    return v == null || (Array.isArray(v) && v.length === 0);
  });
}

/**
 * Reads every part from storage with its fallback and repairs what the app cannot work with.
 * Repairs are not written back here; they reach storage with the next save of each part.
 * The mine record is the exception: it is saved at every start.
 */
export function loadAppState(now: number = Date.now()): void {
  const s = AppState as unknown as Record<PartName, unknown>;
  s.schedule = loadValue(PART_KEYS.schedule, null);
  s.tasks = loadValue(PART_KEYS.tasks, null);
  s.alarms = loadValue(PART_KEYS.alarms, defaultsCopy('alarms'));
  s.taskCheck = loadValue(PART_KEYS.taskCheck, {});
  s.reading = loadValue(PART_KEYS.reading, []);
  s.milestoneDone = loadValue(PART_KEYS.milestoneDone, {});
  s.shortTermMilestones = loadValue(PART_KEYS.shortTermMilestones, defaultGoalsFallback());
  s.readingPlans = loadValue(PART_KEYS.readingPlans, null);
  s.plans = loadValue(PART_KEYS.plans, null);
  s.planLogs = loadValue(PART_KEYS.planLogs, null);
  s.profile = loadValue(PART_KEYS.profile, null);
  s.companion = loadValue(PART_KEYS.companion, null);
  s.recipe = loadValue(PART_KEYS.recipe, blankDietRecord());
  const mine = loadValue<unknown>(PART_KEYS.mine, null);

  // Mine record: always present after start-up, with an installation id and first-use time.
  if (isPlainObject(mine)) {
    const m = mine as Partial<MineRecord>;
    if (!m.anonId) m.anonId = newAnonId();
    if (!m.firstUseDate) m.firstUseDate = now;
    AppState.mine = m as MineRecord;
  } else {
    AppState.mine = { anonId: newAnonId(), firstUseDate: now, profile: null };
  }
  savePart('mine');

  freshInstall = !hasValue(PART_KEYS.schedule) && !hasValue(PART_KEYS.tasks) && !hasValue(PART_KEYS.alarms);

  // The user lists must be lists; anything else falls back to a fresh copy of the default.
  if (!Array.isArray(s.schedule)) s.schedule = defaultsCopy('schedule');
  if (!Array.isArray(s.tasks)) s.tasks = defaultsCopy('tasks');
  if (!Array.isArray(s.readingPlans)) s.readingPlans = defaultsCopy('readingPlans');
  if (!Array.isArray(s.plans)) s.plans = defaultsCopy('plans');
  if (!Array.isArray(s.planLogs)) s.planLogs = [];
  s.reading = Array.isArray(s.reading)
    ? (s.reading as unknown[]).filter((e) => isPlainObject(e) && e.bookId != null && e.bookId !== '')
    : [];
  AppState.alarms = normaliseAlarms(s.alarms);
  repairShapes();
}

/**
 * Keeps the views alive on values of a wrong shape that the rules above do not cover:
 * maps that are not maps and list entries that are not records would otherwise throw in
 * every drawing. Only values that no view could use are replaced.
 */
function repairShapes(): void {
  const s = AppState as unknown as Record<PartName, unknown>;
  if (!isPlainObject(s.taskCheck)) s.taskCheck = {};
  if (!isPlainObject(s.milestoneDone)) s.milestoneDone = {};
  if (!Array.isArray(s.shortTermMilestones)) s.shortTermMilestones = defaultGoalsFallback();
  for (const part of ['schedule', 'tasks', 'shortTermMilestones', 'readingPlans', 'plans', 'planLogs'] as const) {
    s[part] = (s[part] as unknown[]).filter(isPlainObject);
  }
  if (s.profile !== null && !isPlainObject(s.profile)) s.profile = null;
  if (s.companion !== null && !isPlainObject(s.companion)) s.companion = null;
  if (!isPlainObject(s.recipe)) s.recipe = blankDietRecord();
}
