/**
 * Bulk replacement of AppState (import, the two resets, a cloud pull): the parts are set and
 * saved together, then the settings working copy is taken anew and every view redrawn.
 */
import { announce, rescheduleReminders } from './hooks';
import { KEY_COMPANION_HISTORY } from './keys';
import { PARTS, RESET_PARTS, resetValue } from './parts';
import { AppState, flushPendingSaves, savePart, setPart } from './state';
import { readText, removeValue, writeText } from './storage';
import type { AppStateShape, PartName } from './types';
import { takeWorkingCopy } from './workingCopy';

/** Everything after a bulk replacement: a new working copy, then every view redrawn. */
export function afterBulkReplacement(): void {
  takeWorkingCopy();
  announce('dataReplaced');
  announce('renderSettings');
  announce('renderToday');
  announce('headerRefresh');
}

/**
 * Sets the reset parts to their reset values (the default lists with `withDefaults`, otherwise
 * empty) and saves them; the companion history goes too. The mine record and every other
 * stored value stay.
 */
export function clearEverything(withDefaults: boolean): void {
  for (const part of RESET_PARTS) setPart(part, resetValue(part, withDefaults));
  for (const part of RESET_PARTS) savePart(part);
  removeValue(KEY_COMPANION_HISTORY);
  rescheduleReminders();
}

/**
 * Sets the given parts and saves them all, or none: when storage refuses any write, the
 * previous parts and their stored texts are put back and this throws. A half-saved
 * replacement would mix two data sets after the next start.
 */
export function replaceParts(parts: Partial<AppStateShape>, failure: string): void {
  // A write still waiting goes first, so that the texts put back on failure are the latest.
  flushPendingSaves();
  const names = Object.keys(parts) as PartName[];
  const before: Partial<AppStateShape> = {};
  const storedBefore = new Map<PartName, string | null>();
  for (const part of names) {
    Object.assign(before, { [part]: AppState[part] });
    storedBefore.set(part, readText(PARTS[part].key));
  }
  Object.assign(AppState, parts);
  const failed = names.map((part) => savePart(part)).includes(false);
  if (failed) {
    Object.assign(AppState, before);
    for (const [part, text] of storedBefore) {
      if (text === null) removeValue(PARTS[part].key);
      else writeText(PARTS[part].key, text);
    }
    throw new Error(failure);
  }
}
