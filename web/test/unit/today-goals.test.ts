import { beforeEach, describe, expect, it } from 'vitest';
import { PART_KEYS } from '../../src/core/keys';
import { AppState } from '../../src/core/state';
import type { ScheduleRow, ShortTermGoal } from '../../src/core/types';
import { takeWorkingCopy, workingCopy } from '../../src/core/workingCopy';
import { todayAlarms } from '../../src/today/alarms';
import { daysLeft, orderedGoals, setPinned, splitIdentity, toggleAchievement } from '../../src/today/goals';
import { toggleRowReminder } from '../../src/today/schedule';

const stored = (part: keyof typeof PART_KEYS) => JSON.parse(localStorage.getItem(PART_KEYS[part]) ?? 'null');

describe('short-term goals', () => {
  const goals: ShortTermGoal[] = [
    { date: '2026-08-31', name: '开学准备' },
    { date: '2026-08-15', name: '暑假作业完成50%' },
    { date: '2026-08-25', name: '全部完成' },
    { date: '2026-08-15', name: '第二个' },
  ];

  it('orders open goals before reached ones, each by date, equal dates in list order', () => {
    const done = { '2026-08-15||暑假作业完成50%': { done: true, date: '2026-08-10' }, '2026-08-31||开学准备': true };
    expect(orderedGoals(goals, done).map(({ goal, reached }) => [goal.name, reached])).toEqual([
      ['第二个', false],
      ['全部完成', false],
      ['暑假作业完成50%', true],
      ['开学准备', true],
    ]);
  });

  it.each([
    ['ten days ahead', '2026-08-25', new Date(2026, 7, 15, 23, 59), 10],
    ['on the day', '2026-08-25', new Date(2026, 7, 25, 0, 1), 0],
    ['after the day', '2026-08-25', new Date(2026, 8, 1), 0],
    ['over a daylight-saving change', '2026-11-02', new Date(2026, 9, 31, 23, 30), 2],
    ['over a year end', '2027-01-01', new Date(2026, 11, 31, 0, 0), 1],
    ['without a readable date', '', new Date(2026, 7, 1), null],
  ])('counts down %s', (_label, date, now, expected) => {
    expect(daysLeft(date, now.getTime())).toBe(expected);
  });

  it('splits an identity at the first "||" only', () => {
    expect(splitIdentity('2026-08-25||A||B')).toEqual({ date: '2026-08-25', name: 'A||B' });
  });

  it('toggles an achievement with the day of the change and removes a legacy entry under the bare date', () => {
    AppState.milestoneDone = { '2026-08-15': true };
    toggleAchievement('2026-08-15||暑假作业完成50%', new Date(2026, 7, 10, 9).getTime());
    expect(stored('milestoneDone')).toEqual({ '2026-08-15||暑假作业完成50%': { done: true, date: '2026-08-10' } });
    toggleAchievement('2026-08-15||暑假作业完成50%', new Date(2026, 7, 12, 9).getTime());
    expect(stored('milestoneDone')).toEqual({ '2026-08-15||暑假作业完成50%': { done: false, date: '2026-08-12' } });
  });

  it('pins the first matching goal in AppState and the settings working copy; no match saves nothing', () => {
    AppState.shortTermMilestones = structuredClone(goals);
    AppState.shortTermMilestones.push({ date: '2026-08-15', name: '第二个' });
    takeWorkingCopy();
    expect(setPinned('2026-08-15||第二个', true)).toBe(true);
    expect(AppState.shortTermMilestones.map((g) => g.pinned === true)).toEqual([false, false, false, true, false]);
    expect(workingCopy()!.shortTermMilestones[3]!.pinned).toBe(true);
    expect(stored('shortTermMilestones')[3].pinned).toBe(true);
    localStorage.clear();
    expect(setPinned('2026-08-15||没有这个目标', true)).toBe(false);
    expect(stored('shortTermMilestones')).toBeNull();
  });
});

describe('one-tap reminder from a schedule row', () => {
  const row: ScheduleRow = { time: '19:30-20:30', content: '亲子阅读/讲故事', emoji: '', type: '学习', day: '节假日' };

  beforeEach(() => {
    AppState.schedule = [{ time: '', content: '空', emoji: '', type: '' }, row];
    AppState.alarms = [
      { time: '07:00', content: '起床', enabled: true, repeat: 'daily' },
      { time: '19:30', content: '别的内容', enabled: false, repeat: 'daily' },
    ];
    takeWorkingCopy();
  });

  it('removes the alarm matched by time, then adds one for the row; the working copy follows', () => {
    toggleRowReminder(1);
    expect(AppState.alarms.map((a) => a.time)).toEqual(['07:00']);
    expect(workingCopy()!.alarms.map((a) => a.time)).toEqual(['07:00']);
    toggleRowReminder(1);
    const added = { time: '19:30', content: '亲子阅读/讲故事', enabled: true, repeat: 'weekend' };
    expect(stored('alarms')).toEqual([AppState.alarms[0], added]);
    expect(workingCopy()!.alarms[1]).toEqual(added);
    expect(workingCopy()!.alarms[1]).not.toBe(AppState.alarms[1]);
  });

  it('does nothing for a row without a time or an index outside the list', () => {
    toggleRowReminder(0);
    toggleRowReminder(7);
    expect(AppState.alarms).toHaveLength(2);
    expect(stored('alarms')).toBeNull();
  });
});

describe("today's alarms", () => {
  const a = (time: string, content = time, enabled = true, repeat = 'daily') => ({ time, content, enabled, repeat });

  it('marks passed, now and later, and counts the minutes to the next one', () => {
    const view = todayAlarms(
      [a('21:00', '睡觉'), a('07:30'), a('', '空'), a('09:15', 'x', false)],
      new Date(2026, 7, 10, 9, 15).getTime(),
    );
    expect(view.lines.map((l) => [l.alarm.time, l.state])).toEqual([
      ['', 'passed'],
      ['07:30', 'passed'],
      ['21:00', 'later'],
    ]);
    expect(view.next).toEqual({ content: '睡觉', minutes: 705 });
  });

  it('shows "now" for the current minute and no next line after the last one; skips unreadable times', () => {
    const view = todayAlarms([a('21:00'), a('午饭后')], new Date(2026, 7, 8, 21, 0, 40).getTime());
    expect(view.lines.map((l) => l.state)).toEqual(['now', 'later']);
    expect(view.next).toBeNull();
  });

  it('hides weekday alarms on a Saturday and keeps equal times in list order', () => {
    const view = todayAlarms(
      [a('08:00', 'B'), a('08:00', 'W', true, 'weekday'), a('08:00', 'A')],
      new Date(2026, 7, 8, 6).getTime(),
    );
    expect(view.lines.map((l) => l.alarm.content)).toEqual(['B', 'A']);
  });
});
