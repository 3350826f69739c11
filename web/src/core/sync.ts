/**
 * Windows of the app side by side (two tabs of one browser): when another window saves a part
 * of AppState, this window reads that part anew, so that its own next save of the part starts
 * from what was saved there instead of writing back an older copy. The browser tells every
 * other window of the origin through the `storage` event.
 */
import { announce, rescheduleReminders } from './hooks';
import { PART_NAMES, PARTS, partOfKey } from './parts';
import { hasPendingSave, readPart, setPart } from './state';
import type { PartName } from './types';
import { takeWorkingCopy, workingCopy } from './workingCopy';

let lastReloaded: readonly PartName[] = [];

/** The parts taken up at the last "partsReloaded" moment. */
export function reloadedParts(): readonly PartName[] {
  return lastReloaded;
}

/**
 * Takes up parts another window saved: each is read from storage with its repair, the settings
 * working copy is taken anew when it holds one of them, and the views redraw. A part with a
 * change of this window still waiting to be written keeps this window's value: that write
 * follows at once and the other window takes it up in turn.
 */
export function takeUpParts(parts: readonly PartName[]): void {
  const taken = parts.filter((p) => !hasPendingSave(p));
  if (taken.length === 0) return;
  for (const part of taken) setPart(part, readPart(part));
  lastReloaded = taken;
  if (workingCopy() && taken.some((p) => PARTS[p].editable)) takeWorkingCopy();
  if (taken.includes('alarms')) rescheduleReminders();
  announce('partsReloaded');
  announce('renderToday');
  announce('headerRefresh');
}

/** Listens for other windows' saves (start-up, after AppState is loaded). */
export function installStorageSync(): void {
  addEventListener('storage', (e: StorageEvent) => {
    if (e.storageArea !== null && e.storageArea !== globalThis.localStorage) return;
    // No key: the other window cleared the whole storage.
    const part = e.key === null ? undefined : partOfKey(e.key);
    if (e.key === null) takeUpParts(PART_NAMES);
    else if (part) takeUpParts([part]);
  });
}
