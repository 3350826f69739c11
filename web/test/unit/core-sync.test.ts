import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { subscribe } from '../../src/core/hooks';
import { PART_KEYS } from '../../src/core/parts';
import { AppState, flushPendingSaves, loadAppState, savePart, savePartSoon } from '../../src/core/state';
import { installStorageSync, reloadedParts } from '../../src/core/sync';
import { takeWorkingCopy, workingCopy } from '../../src/core/workingCopy';

const NOW = new Date(2026, 11, 14, 9, 30).getTime();
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');

/** What another window does: writes the key, and this window hears of it. */
function otherWindowSaves(key: string | null, value?: unknown): void {
  if (key === null) localStorage.clear();
  else localStorage.setItem(key, JSON.stringify(value));
  dispatchEvent(new StorageEvent('storage', { key, storageArea: localStorage }));
}

installStorageSync();
const moments: Array<readonly string[]> = [];
subscribe('partsReloaded', () => moments.push([...reloadedParts()]));

beforeEach(() => {
  flushPendingSaves();
  localStorage.clear();
  loadAppState(NOW);
  moments.length = 0;
});

describe('another window saving a part', () => {
  it("takes up the other window's check-ins, so the next save here keeps both windows' ticks", () => {
    AppState.taskCheck['2026-12-14'] = { hw: true };
    savePart('taskCheck');
    otherWindowSaves(PART_KEYS.taskCheck, { '2026-12-14': { hw: true, math: true } });
    expect(AppState.taskCheck).toEqual({ '2026-12-14': { hw: true, math: true } });
    AppState.taskCheck['2026-12-14']!.read = true;
    savePart('taskCheck');
    expect(stored(PART_KEYS.taskCheck)).toEqual({ '2026-12-14': { hw: true, math: true, read: true } });
    expect(moments).toEqual([['taskCheck']]);
  });

  it('repairs what it takes up, as loading does', () => {
    otherWindowSaves(PART_KEYS.tasks, [null, { id: 'a', name: 'A', target: '', emoji: '' }]);
    expect(AppState.tasks).toEqual([{ id: 'a', name: 'A', target: '', emoji: '' }]);
    otherWindowSaves(PART_KEYS.recipe, 'x');
    expect(AppState.recipe).toEqual({ mealRatings: {}, health: [], stage: '6-12', weeks: {}, weekOffset: 0 });
  });

  it('takes the settings working copy anew when it holds the part, and only then', () => {
    takeWorkingCopy();
    otherWindowSaves(PART_KEYS.taskCheck, {});
    const copy = workingCopy();
    otherWindowSaves(PART_KEYS.schedule, [{ time: '07:00', content: 'B', emoji: '', type: '' }]);
    expect(workingCopy()).not.toBe(copy);
    expect(workingCopy()!.schedule).toEqual([{ time: '07:00', content: 'B', emoji: '', type: '' }]);
  });

  it('a cleared storage in the other window gives every part its fallback; other keys are ignored', () => {
    AppState.tasks = [];
    otherWindowSaves('orlune_theme_v1', 'cool');
    expect(moments).toEqual([]);
    otherWindowSaves(null);
    expect(AppState.tasks).toHaveLength(6);
    expect(moments[0]).toContain('mine');
  });

  it('a change of this window still waiting to be written wins, and is written', () => {
    AppState.taskCheck = { '2026-12-14': { hw: true } };
    savePartSoon('taskCheck');
    otherWindowSaves(PART_KEYS.taskCheck, { '2026-12-13': { hw: true } });
    expect(AppState.taskCheck).toEqual({ '2026-12-14': { hw: true } });
    flushPendingSaves();
    expect(stored(PART_KEYS.taskCheck)).toEqual({ '2026-12-14': { hw: true } });
  });
});

describe('saving after the next paint', () => {
  afterEach(() => vi.useRealTimers());

  it('writes nothing at once, then the part as it is when the write comes', async () => {
    AppState.taskCheck = { '2026-12-14': { hw: true } };
    savePartSoon('taskCheck');
    expect(localStorage.getItem(PART_KEYS.taskCheck)).toBeNull();
    AppState.taskCheck['2026-12-14']!.math = true;
    await vi.waitFor(() => expect(stored(PART_KEYS.taskCheck)).toEqual({ '2026-12-14': { hw: true, math: true } }));
  });

  it.each([
    ['the page is closed', () => dispatchEvent(new Event('pagehide'))],
    [
      'the page is hidden',
      () => {
        vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
        document.dispatchEvent(new Event('visibilitychange'));
        vi.restoreAllMocks();
      },
    ],
  ])('writes at once when %s', (_label, leave) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'requestAnimationFrame'] });
    AppState.taskCheck = { '2026-12-14': { hw: true } };
    savePartSoon('taskCheck');
    expect(localStorage.getItem(PART_KEYS.taskCheck)).toBeNull();
    leave();
    expect(stored(PART_KEYS.taskCheck)).toEqual({ '2026-12-14': { hw: true } });
  });
});
