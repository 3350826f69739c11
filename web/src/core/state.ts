import { PART_NAMES, PARTS, repairPart, USER_LISTS } from './parts';
import { hasValue, loadValue, saveValue } from './storage';
import type { AppStateShape, PartName } from './types';

export { newAnonId, normaliseAlarms } from './parts';

/** Sets one part of AppState. */
export function setPart<P extends PartName>(part: P, value: AppStateShape[P]): void {
  AppState[part] = value;
}

/**
 * AppState: the one in-memory record of all user data. Views read and change it directly,
 * then save the part they changed with `savePart`. Before loading it holds each part's fallback.
 */
export const AppState = Object.fromEntries(
  PART_NAMES.map((p) => [p, repairPart(p, PARTS[p].fallback(), 0)]),
) as unknown as AppStateShape;

/** Saves one part under its key; false when storage refused the write. */
export function savePart(part: PartName): boolean {
  pending.delete(part);
  return saveValue(PARTS[part].key, AppState[part]);
}

/** Parts changed in AppState whose write waits for the next task (`savePartSoon`). */
const pending = new Set<PartName>();
let flushListening = false;
let flushQueued = false;

/** True while a change of the part waits to be written. */
export function hasPendingSave(part: PartName): boolean {
  return pending.has(part);
}

/** Writes every part whose write waits, at once. */
export function flushPendingSaves(): void {
  flushQueued = false;
  for (const part of [...pending]) savePart(part);
}

/**
 * Saves a part after the next paint instead of now, so that what the user's action changed on
 * the screen is drawn first: writing a large part (the ten-year check-in map is 1.7 M characters
 * of JSON) takes far longer than a frame. The write runs in the task after the next frame;
 * when the page is hidden or closed first, at that moment (`pagehide`, `visibilitychange`), so
 * nothing is lost. A `savePart` of the same part in between writes it and cancels the wait.
 */
export function savePartSoon(part: PartName): void {
  pending.add(part);
  if (!flushListening && typeof addEventListener === 'function') {
    flushListening = true;
    addEventListener('pagehide', flushPendingSaves);
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') flushPendingSaves();
    });
  }
  if (flushQueued) return;
  flushQueued = true;
  afterNextPaint(() => {
    if (flushQueued) flushPendingSaves();
  });
}

/**
 * Runs `fn` in a task after the next frame is painted: a frame callback runs just before the
 * paint, and a message posted from it is delivered after. A hidden page draws no frames, so a
 * timer stands in after half a second.
 */
function afterNextPaint(fn: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    fn();
  };
  if (typeof requestAnimationFrame === 'function' && typeof MessageChannel === 'function') {
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        once();
      };
      channel.port2.postMessage(null);
    });
  }
  setTimeout(once, 500);
}

/** Saves the fourteen parts in the order of the state table. */
export function saveAll(): void {
  for (const part of PART_NAMES) savePart(part);
}

let freshInstall = false;

/** True when none of the schedule, task and alarm keys existed at this start. */
export function isFreshInstall(): boolean {
  return freshInstall;
}

/** True when each user-made list is missing or empty. */
export function hasNoUserData(): boolean {
  return USER_LISTS.every((p) => {
    const v = AppState[p] as unknown;
    return v == null || (Array.isArray(v) && v.length === 0);
  });
}

/** One part as stored now, with its fallback and its repair. */
export function readPart<P extends PartName>(part: P, now: number = Date.now()): AppStateShape[P] {
  return repairPart(part, loadValue<unknown>(PARTS[part].key, PARTS[part].fallback()), now);
}

/**
 * Reads every part from storage with its fallback and repairs what the app cannot work with
 * (the repairs of the table of parts). Repairs are not written back here; they reach storage
 * with the next save of each part. The mine record is the exception: it is saved at every start.
 */
export function loadAppState(now: number = Date.now()): void {
  for (const part of PART_NAMES) setPart(part, readPart(part, now));
  savePart('mine');
  freshInstall = !hasValue(PARTS.schedule.key) && !hasValue(PARTS.tasks.key) && !hasValue(PARTS.alarms.key);
}
