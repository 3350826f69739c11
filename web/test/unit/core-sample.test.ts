import { beforeEach, describe, expect, it } from 'vitest';
import { addDays, daysAgo, isoWeekday } from '../../src/core/dates';
import { subscribe } from '../../src/core/hooks';
import { KEY_COMPANION_HISTORY, KEY_THEME, PART_KEYS } from '../../src/core/keys';
import { resetToBlank, resetToSample } from '../../src/core/sample';
import { AppState, loadAppState } from '../../src/core/state';
import { takeWorkingCopy, workingCopy } from '../../src/core/workingCopy';

const NOW = new Date(2026, 11, 14, 10, 0).getTime(); // a Monday
const D = (n: number) => daysAgo(n, NOW);
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');

const announced: string[] = [];
subscribe('rescheduleReminders', () => announced.push('rescheduleReminders'));
subscribe('dataReplaced', () => announced.push('dataReplaced'));
subscribe('renderToday', () => announced.push('renderToday'));

beforeEach(() => {
  loadAppState(NOW);
  announced.length = 0;
});

describe('resetToSample', () => {
  it('lays the sample history relative to today', () => {
    localStorage.setItem(KEY_COMPANION_HISTORY, JSON.stringify([{ date: '2020-01-01', name: 'old' }]));
    resetToSample(NOW);

    expect(AppState.schedule).toHaveLength(12);
    expect(AppState.alarms).toHaveLength(6);
    expect(AppState.shortTermMilestones[0]!.pinned).toBe(true);
    expect(AppState.shortTermMilestones.slice(1).every((g) => !g.pinned)).toBe(true);
    expect(AppState.profile).toEqual({
      name: '苗苗',
      birthday: '2018-01-07',
      stage: '2026暑假二升三',
      startDate: D(400),
    });

    // 90 days of check-ins ending yesterday; sport skipped on Mondays and Wednesdays; read missed three times.
    const days = Object.keys(AppState.taskCheck).sort();
    expect(days).toHaveLength(90);
    expect(days[0]).toBe(D(90));
    expect(days[89]).toBe(D(1));
    expect(AppState.taskCheck[D(0)]).toBeUndefined();
    for (const day of days) {
      const e = AppState.taskCheck[day]!;
      expect([e.hw, e.math, e.write]).toEqual([true, true, true]);
      expect(e.sport).toBe([1, 3].includes(isoWeekday(day)) ? undefined : true);
      expect(e.read).toBe([D(83), D(57), D(29)].includes(day) ? false : true);
    }

    expect(AppState.reading).toEqual([
      ...[0, 1, 2, 3, 4].map((i) => ({ bookId: 'book1', date: addDays('2026-08-01', i), amount: 10 })),
      ...[0, 1, 2, 3, 4].map((i) => ({ bookId: 'book2', date: addDays('2026-08-01', i), amount: 2 })),
    ]);
    expect(AppState.readingPlans.map((p) => p.id)).toEqual([
      'book1',
      'book2',
      'book3',
      'book4',
      'book5',
      'book6',
      'book7',
    ]);
    expect(AppState.plans.map((p) => p.id)).toEqual(['pln1', 'pln2', 'pln3', 'pln4', 'pln5', 'pln6']);
    expect(AppState.plans[0]).toEqual({ id: 'pln1', name: '每日跳绳', unit: '个', total: 2000, startDate: D(10) });
    expect(AppState.planLogs.map((l) => l.date)).toEqual([D(10), D(9), D(8), D(7), D(6)]);

    expect(AppState.recipe.health.map((h) => [h.date, h.height, h.weight])[5]).toEqual([D(1), 123.8, 24.1]);
    expect((AppState.recipe.weeks['0'] as Record<string, unknown>)['6']).toEqual({
      breakfast: ['hg083'],
      dinner: ['hg089'],
    });
    expect(AppState.recipe.mealRatings[D(0)]).toEqual({ hg005: 5, hg008: 4, hg011: 5, hg013: 3, hg021: 4 });
    expect(AppState.milestoneDone['2026-08-15||暑假作业完成50%']).toEqual({ done: true, date: '2026-08-15' });

    // The old companion history is gone; the eight sample runs are stored.
    const history = stored(KEY_COMPANION_HISTORY);
    expect(history.map((r: { name: string }) => r.name)).toEqual([
      '妈妈',
      '爸爸',
      '爷爷',
      '奶奶',
      '自己',
      '妈妈',
      '爸爸',
      '奶奶',
    ]);
    expect(history[7]).toEqual({
      date: D(1),
      name: '奶奶',
      total: 5,
      distract: 0,
      score: 93,
      start: '19:30',
      end: '19:50',
      note: '',
    });

    // Storage holds what memory holds.
    for (const part of ['taskCheck', 'reading', 'plans', 'recipe', 'profile', 'shortTermMilestones'] as const) {
      expect(stored(PART_KEYS[part])).toEqual(AppState[part]);
    }
    expect(announced).toEqual(['rescheduleReminders', 'dataReplaced', 'renderToday']);
  });

  it('twice in a row gives the same data as once', () => {
    resetToSample(NOW);
    const once = JSON.stringify([AppState, localStorage.getItem(KEY_COMPANION_HISTORY)]);
    resetToSample(NOW);
    expect(JSON.stringify([AppState, localStorage.getItem(KEY_COMPANION_HISTORY)])).toBe(once);
  });
});

describe('resetToBlank', () => {
  it('empties every user part and keeps the account record and preferences', () => {
    localStorage.setItem(KEY_THEME, '"cool"');
    const anonId = AppState.mine.anonId;
    AppState.companion = { running: true };
    resetToBlank();
    for (const list of [
      'schedule',
      'tasks',
      'alarms',
      'shortTermMilestones',
      'readingPlans',
      'plans',
      'planLogs',
      'reading',
    ] as const) {
      expect(AppState[list]).toEqual([]);
      expect(stored(PART_KEYS[list])).toEqual([]);
    }
    expect(AppState.profile).toBeNull();
    expect(AppState.companion).toBeNull();
    expect(localStorage.getItem(PART_KEYS.companion)).toBe('null');
    expect(localStorage.getItem(KEY_COMPANION_HISTORY)).toBeNull();
    expect(AppState.recipe).toEqual({ mealRatings: {}, health: [], stage: '6-12', weeks: {}, weekOffset: 0 });
    expect(stored(PART_KEYS.mine).anonId).toBe(anonId);
    expect(localStorage.getItem(KEY_THEME)).toBe('"cool"');
  });

  it('takes the settings working copy anew, so a later edit cannot bring back old values', () => {
    takeWorkingCopy().tasks.push({ id: 'tx', name: 'old', target: '', emoji: '' });
    resetToBlank();
    expect(workingCopy()!.tasks).toEqual([]);
    expect(workingCopy()!.profile).toEqual({});
  });
});
