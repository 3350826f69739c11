/**
 * The companion's start-up work, done once per page load before the tab is first shown (the
 * tab's own code is loaded only when it is opened).
 */
import { savePart, AppState } from '../core/state';
import { isPlainObject } from '../core/guards';
import { cleanHistoryOnce } from './history';

/**
 * A started record (numeric `start`) whose plan is not a list or which has no cursor cannot be
 * run or drawn: it is discarded. Returns whether it was.
 */
export function discardBrokenRecord(): boolean {
  const r = AppState.companion;
  if (!isPlainObject(r) || typeof r.start !== 'number') return false;
  if (Array.isArray(r.plan) && isPlainObject(r.cursor)) return false;
  AppState.companion = null;
  savePart('companion');
  return true;
}

/** Start-up: a broken record goes, and the history is cleaned once per storage. */
export function startCompanion(): void {
  discardBrokenRecord();
  cleanHistoryOnce();
}
