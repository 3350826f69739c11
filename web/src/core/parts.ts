/**
 * The table of AppState parts: one row per part, in the order of AppState, which is also the
 * save order. Every list of parts is derived from it: the storage keys, the backup file's
 * members, what the resets put in place, the settings working copy's parts, the user-made
 * lists, and the repair applied to a part whenever it comes in from outside (loading, an
 * import, another window's save). Adding a part means adding one row.
 */
import { blankDietRecord, defaultGoalsFallback, defaultsCopy, type DefaultPart } from './defaults';
import { isPlainObject } from './guards';
import type { Alarm, AppStateShape, MineRecord, PartName, PlanLogEntry } from './types';

/** How a reset treats a part: the default lists (sample) or empty (blank); always empty; untouched. */
export type ResetRule = 'defaults' | 'empty' | 'keep';

/**
 * How an import sets a part from the backup member:
 * - "whenList": replaced when the member is a list, otherwise the current value stays;
 * - "always": replaced by the member, through the repair (a missing member gives the empty value);
 * - "whenPresent": replaced when the member is present and a record (or null for a part that
 *   may be null); otherwise the current value stays.
 */
export type ImportRule = 'whenList' | 'always' | 'whenPresent';

export interface PartRow<P extends PartName> {
  /** Storage key; the value is the part's JSON text. */
  readonly key: string;
  readonly kind: 'list' | 'map' | 'record';
  /** Position among the backup file's members (1 = first after `_type` and `_v`); 0: not in the backup. */
  readonly backup: number;
  readonly importRule: ImportRule;
  readonly reset: ResetRule;
  /** Edited through the settings working copy. */
  readonly editable: boolean;
  /** The value read when the key is missing or its text is unreadable. */
  readonly fallback: () => unknown;
  /** The empty value: what a blank reset leaves. */
  readonly blank: () => AppStateShape[P];
  /**
   * The part as the views can use it, from any value that came in: values of the wrong kind
   * and list entries that are not records would otherwise throw in every drawing.
   */
  readonly repair: (value: unknown, now: number) => AppStateShape[P];
}

type PartTable = { readonly [P in PartName]: PartRow<P> };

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

/** The records of a list; a value that is not a list gives `otherwise()`. */
function recordsOr<T>(otherwise: () => T[]): (value: unknown) => T[] {
  return (value) => (Array.isArray(value) ? (value.filter(isPlainObject) as unknown as T[]) : otherwise());
}

const emptyList = <T>(): T[] => [];

/** A user-made list with built-in defaults: not a list gives a fresh copy of the default. */
function defaultList<K extends DefaultPart & PartName>(part: K, backup: number): Omit<PartRow<K>, 'key'> {
  return {
    kind: 'list',
    backup,
    importRule: 'whenList',
    reset: 'defaults',
    editable: true,
    fallback: () => null,
    blank: () => [] as unknown[] as AppStateShape[K],
    repair: recordsOr(() => defaultsCopy(part)) as (value: unknown) => AppStateShape[K],
  };
}

function asMap<T>(value: unknown): Record<string, T> {
  return isPlainObject(value) ? (value as Record<string, T>) : {};
}

export const PARTS: PartTable = {
  schedule: { ...defaultList('schedule', 1), key: 'orlune_schedule_v1' },
  tasks: { ...defaultList('tasks', 2), key: 'orlune_tasks_v1' },
  alarms: {
    key: 'orlune_alarms_v1',
    kind: 'list',
    backup: 3,
    importRule: 'always',
    reset: 'defaults',
    editable: true,
    fallback: () => defaultsCopy('alarms'),
    blank: emptyList,
    repair: normaliseAlarms,
  },
  taskCheck: {
    key: 'orlune_taskcheck_v1',
    kind: 'map',
    backup: 9,
    importRule: 'always',
    reset: 'empty',
    editable: false,
    fallback: () => ({}),
    blank: () => ({}),
    repair: asMap,
  },
  reading: {
    key: 'orlune_reading_v1',
    kind: 'list',
    backup: 10,
    importRule: 'always',
    reset: 'empty',
    editable: false,
    fallback: emptyList,
    blank: emptyList,
    // Entries without a book are dropped: no view can place them.
    repair: (value) =>
      Array.isArray(value)
        ? (value.filter((e) => isPlainObject(e) && e.bookId != null && e.bookId !== '') as AppStateShape['reading'])
        : [],
  },
  milestoneDone: {
    key: 'orlune_milestone_v1',
    kind: 'map',
    backup: 11,
    importRule: 'always',
    reset: 'empty',
    editable: false,
    fallback: () => ({}),
    blank: () => ({}),
    repair: asMap,
  },
  shortTermMilestones: {
    ...defaultList('shortTermMilestones', 4),
    key: 'orlune_shortterm_v1',
    fallback: defaultGoalsFallback,
    repair: recordsOr(defaultGoalsFallback),
  },
  readingPlans: { ...defaultList('readingPlans', 5), key: 'orlune_readingplans_v1' },
  plans: { ...defaultList('plans', 6), key: 'orlune_plans_v1' },
  planLogs: {
    key: 'orlune_planlogs_v1',
    kind: 'list',
    backup: 7,
    importRule: 'whenList',
    reset: 'empty',
    editable: false,
    fallback: emptyList,
    blank: emptyList,
    repair: recordsOr<PlanLogEntry>(emptyList),
  },
  profile: {
    key: 'orlune_profile_v1',
    kind: 'record',
    backup: 8,
    importRule: 'whenPresent',
    reset: 'empty',
    editable: true,
    fallback: () => null,
    blank: () => null,
    repair: (value) => (isPlainObject(value) ? value : null),
  },
  companion: {
    key: 'orlune_companion_v1',
    kind: 'record',
    backup: 0,
    importRule: 'whenPresent',
    reset: 'empty',
    editable: false,
    fallback: () => null,
    blank: () => null,
    repair: (value) => (isPlainObject(value) ? value : null),
  },
  recipe: {
    key: 'orlune_recipe_v1',
    kind: 'record',
    backup: 12,
    importRule: 'whenPresent',
    reset: 'empty',
    editable: false,
    fallback: blankDietRecord,
    blank: blankDietRecord,
    // The members are put right by the diet tab when it reads them.
    repair: (value) => (isPlainObject(value) ? (value as unknown as AppStateShape['recipe']) : blankDietRecord()),
  },
  mine: {
    key: 'orlune_mine_v1',
    kind: 'record',
    backup: 0,
    importRule: 'whenPresent',
    reset: 'keep',
    editable: false,
    fallback: () => null,
    blank: () => ({ anonId: newAnonId(), firstUseDate: Date.now(), profile: null }),
    // Always present, with an installation id and the moment of first use.
    repair: (value, now) => {
      if (!isPlainObject(value)) return { anonId: newAnonId(), firstUseDate: now, profile: null };
      const m = value as Partial<MineRecord>;
      if (!m.anonId) m.anonId = newAnonId();
      if (!m.firstUseDate) m.firstUseDate = now;
      return m as MineRecord;
    },
  },
};

/** Every part, in table order (the save order). */
export const PART_NAMES = Object.keys(PARTS) as PartName[];

/** Storage key of every part. */
export const PART_KEYS = Object.fromEntries(PART_NAMES.map((p) => [p, PARTS[p].key])) as Readonly<
  Record<PartName, string>
>;

/** The part stored under a key, if any. */
export function partOfKey(key: string): PartName | undefined {
  return PART_NAMES.find((p) => PARTS[p].key === key);
}

/** The parts a backup file carries, in file order after `_type` and `_v`. */
export const BACKUP_PARTS: readonly PartName[] = PART_NAMES.filter((p) => PARTS[p].backup > 0).sort(
  (a, b) => PARTS[a].backup - PARTS[b].backup,
);

/** The parts a reset replaces, in save order; the others are never touched by a reset. */
export const RESET_PARTS: readonly PartName[] = PART_NAMES.filter((p) => PARTS[p].reset !== 'keep');

/** The user-made lists: the parts a sample reset fills with the built-in defaults. */
export const USER_LISTS: readonly PartName[] = PART_NAMES.filter((p) => PARTS[p].reset === 'defaults');

/** The parts the settings editors change through their working copy. */
export const EDITABLE_PARTS: readonly PartName[] = PART_NAMES.filter((p) => PARTS[p].editable);

/** A part as read from storage under its key, repaired. */
export function repairPart<P extends PartName>(part: P, value: unknown, now: number = Date.now()): AppStateShape[P] {
  return PARTS[part].repair(value, now);
}

/**
 * The value an import gives a part, from the backup's member (see ImportRule) and the current
 * value, repaired as at loading. importedValue('tasks', [null], current) → [].
 */
export function importedValue<P extends PartName>(
  part: P,
  file: Record<string, unknown>,
  current: AppStateShape[P],
): AppStateShape[P] {
  const row = PARTS[part];
  const present = Object.prototype.hasOwnProperty.call(file, part);
  const member = present ? file[part] : undefined;
  switch (row.importRule) {
    case 'whenList':
      return Array.isArray(member) ? row.repair(member, Date.now()) : current;
    case 'always':
      return row.repair(member, Date.now());
    case 'whenPresent': {
      const usable = isPlainObject(member) || (member === null && row.blank() === null);
      return present && usable ? row.repair(member, Date.now()) : current;
    }
  }
}

/** The reset value of a part: the default list (sample reset of a user-made list) or the blank value. */
export function resetValue<P extends PartName>(part: P, withDefaults: boolean): AppStateShape[P] {
  const row = PARTS[part];
  if (withDefaults && row.reset === 'defaults') return defaultsCopy(part as DefaultPart) as AppStateShape[P];
  return row.blank();
}
