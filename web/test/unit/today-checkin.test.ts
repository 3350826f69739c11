import { describe, expect, it } from 'vitest';
import type { Task, TaskCheck } from '../../src/core/types';
import { addDays } from '../../src/core/dates';
import { checkInStreak, DayWalker, taskStreaks, taskTotals, weekStats } from '../../src/today/checkin';

const SIX: Task[] = ['hw', 'math', 'write', 'read', 'sport', 'screen'].map((id) => ({
  id,
  name: id,
  target: '',
  emoji: '',
}));

/** A day's map with the first n of the six tasks done. */
const firstDone = (n: number) => Object.fromEntries(SIX.slice(0, n).map((t) => [t.id, true]));

describe('week statistics', () => {
  it('counts the whole week over the current tasks (Wednesday, 4 and 6 done)', () => {
    const check: TaskCheck = { '2026-08-10': firstDone(4), '2026-08-11': firstDone(6) };
    const w = weekStats(SIX, check, new Date(2026, 7, 12, 10));
    expect([w.done, w.total, w.rate, w.checkInDays]).toEqual([10, 42, 24, 2]);
    expect(w.days.map((d) => [d.key, d.percent, d.checkedIn, d.future])).toEqual([
      ['2026-08-10', 67, true, false],
      ['2026-08-11', 100, true, false],
      ['2026-08-12', 0, false, false],
      ['2026-08-13', 0, false, true],
      ['2026-08-14', 0, false, true],
      ['2026-08-15', 0, false, true],
      ['2026-08-16', 0, false, true],
    ]);
    expect(w.days[2]!.today).toBe(true);
  });

  it('includes future days from Monday on: one full day of six tasks is 6/42 = 14%', () => {
    const w = weekStats(SIX, { '2026-08-10': firstDone(6) }, new Date(2026, 7, 10, 8));
    expect([w.done, w.total, w.rate]).toEqual([6, 42, 14]);
  });

  it('counts a deleted task only for "has a check-in", and a future check-in as a check-in day', () => {
    const check: TaskCheck = { '2026-08-11': { gone: true }, '2026-08-14': { hw: true } };
    const w = weekStats(SIX, check, new Date(2026, 7, 12, 10));
    expect([w.done, w.checkInDays]).toEqual([1, 2]);
    expect(w.days[1]).toMatchObject({ checkedIn: true, done: 0, percent: 0 });
    expect(w.days[4]).toMatchObject({ future: true, checkedIn: true });
    expect(taskTotals(SIX, check)).toEqual([1, 0, 0, 0, 0, 0]);
  });

  it('gives 0 without tasks instead of dividing by zero', () => {
    const w = weekStats([], { '2026-08-10': { old: true } }, new Date(2026, 7, 12));
    expect([w.done, w.total, w.rate, w.checkInDays]).toEqual([0, 0, 0, 1]);
  });

  it('spans a year end: the week of 2026-12-31 runs Monday 12-28 to Sunday 2027-01-03', () => {
    const w = weekStats(SIX, {}, new Date(2026, 11, 31, 23, 59));
    expect([w.days[0]!.key, w.days[6]!.key]).toEqual(['2026-12-28', '2027-01-03']);
  });
});

/** Check-ins on every day from `first` to `last` inclusive (local calendar days). */
function daysFrom(first: Date, last: Date, entry: Record<string, boolean>): TaskCheck {
  const check: TaskCheck = {};
  for (let d = first; d <= last; d = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1)) {
    const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    check[key] = { ...entry };
  }
  return check;
}

describe('streaks', () => {
  it.each([
    ['across a year end', new Date(2026, 11, 29), new Date(2027, 0, 2), new Date(2027, 0, 2, 0, 5), 5],
    ['across the end of February', new Date(2026, 1, 26), new Date(2026, 2, 2), new Date(2026, 2, 2, 23), 5],
    [
      'across the start of daylight saving time',
      new Date(2026, 2, 6),
      new Date(2026, 2, 10),
      new Date(2026, 2, 10, 12),
      5,
    ],
    [
      'across the end of daylight saving time',
      new Date(2026, 9, 30),
      new Date(2026, 10, 3),
      new Date(2026, 10, 3, 0, 30),
      5,
    ],
    ['from yesterday when today has none yet', new Date(2026, 7, 1), new Date(2026, 7, 9), new Date(2026, 7, 10, 9), 9],
    [
      'zero when neither today nor yesterday has one',
      new Date(2026, 7, 1),
      new Date(2026, 7, 8),
      new Date(2026, 7, 10, 9),
      0,
    ],
  ])('check-in streak %s', (_label, first, last, now, expected) => {
    expect(checkInStreak(daysFrom(first, last, { hw: true }), now)).toBe(expected);
  });

  it('counts a day whose only task was ticked and unticked again', () => {
    const check: TaskCheck = { '2026-08-09': { hw: true }, '2026-08-10': { hw: false } };
    expect(checkInStreak(check, new Date(2026, 7, 10, 9))).toBe(2);
  });

  it('gives each task its own streak, from today when done today, else from yesterday', () => {
    const check: TaskCheck = {
      '2026-07-31': { hw: true, math: true },
      '2026-08-01': { hw: true, math: true, write: true },
      '2026-08-02': { hw: true, write: false },
    };
    const tasks = SIX.slice(0, 4);
    expect(taskStreaks(tasks, check, new Date(2026, 7, 2, 20))).toEqual([3, 2, 1, 0]);
    expect(taskStreaks(tasks, check, new Date(2026, 7, 3, 8))).toEqual([3, 0, 0, 0]);
    expect(taskStreaks(tasks, check, new Date(2026, 7, 4, 8))).toEqual([0, 0, 0, 0]);
    check['2026-08-03'] = { math: true };
    expect(taskStreaks(tasks, check, new Date(2026, 7, 3, 8))).toEqual([3, 1, 0, 0]);
    expect(taskTotals(tasks, check)).toEqual([3, 3, 1, 0]);
  });

  it('walks a ten-year streak across every daylight-saving change', () => {
    const check = daysFrom(new Date(2016, 7, 3), new Date(2026, 7, 2), { hw: true });
    const days = Object.keys(check).length;
    expect(taskStreaks(SIX.slice(0, 1), check, new Date(2026, 7, 2, 12))).toEqual([days]);
    expect(checkInStreak(check, new Date(2026, 7, 3, 12))).toBe(days);
  });

  it('ignores entries whose names only look like members of every object', () => {
    const tasks: Task[] = [{ id: 'constructor', name: 'x', target: '', emoji: '' }];
    const check: TaskCheck = { '2026-08-02': {}, '2026-08-01': { toString: true } as Record<string, boolean> };
    expect(taskStreaks(tasks, check, new Date(2026, 7, 2))).toEqual([0]);
    expect(taskTotals(tasks, check)).toEqual([0]);
  });
});

describe('walking back by calendar days', () => {
  it('agrees with the calendar over four years, leap days and daylight-saving changes included', () => {
    const walk = new DayWalker(new Date(2028, 2, 1, 0, 30));
    let expected = '2028-03-01';
    for (let i = 0; i < 1500; i++) {
      expect(walk.key()).toBe(expected);
      walk.back();
      expected = addDays(expected, -1);
    }
    expect(expected).toBe('2024-01-22');
  });
});
