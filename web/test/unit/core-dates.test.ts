import { describe, expect, it } from 'vitest';
import {
  addDays,
  ageInYears,
  dateKeyOf,
  daysAgo,
  daysBetween,
  daysWithUs,
  isDateKey,
  timeText,
  todayKey,
  weekRange,
  weekdayName,
} from '../../src/core/dates';

// These run in Asia/Shanghai and in America/New_York (DST on 2026-03-08 and 2026-11-01).
const at = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min);

describe('date keys and times', () => {
  it('writes local dates zero-padded and times as HH:MM', () => {
    expect(dateKeyOf(at(2026, 1, 5, 0, 0))).toBe('2026-01-05');
    expect(dateKeyOf(at(2026, 12, 31, 23, 59).getTime())).toBe('2026-12-31');
    expect(todayKey(at(2026, 3, 8, 0, 30))).toBe('2026-03-08');
    expect(timeText(at(2026, 3, 8, 7, 5))).toBe('07:05');
  });

  it.each([
    ['2026-02-28', 1, '2026-03-01'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2026-12-31', 1, '2027-01-01'],
    ['2027-01-01', -1, '2026-12-31'],
    ['2026-03-07', 1, '2026-03-08'], // spring forward in New York
    ['2026-03-08', 1, '2026-03-09'],
    ['2026-10-31', 2, '2026-11-02'], // fall back in New York
    ['2026-03-01', 14, '2026-03-15'],
    ['2026-11-15', -30, '2026-10-16'],
  ])('addDays(%s, %i) = %s', (from, n, to) => {
    expect(addDays(from, n)).toBe(to);
    expect(daysBetween(from, to)).toBe(n);
  });

  it('daysAgo steps calendar days even across a DST change at midnight', () => {
    expect(daysAgo(1, at(2026, 3, 9, 0, 30))).toBe('2026-03-08');
    expect(daysAgo(1, at(2026, 11, 2, 0, 30))).toBe('2026-11-01');
    expect(daysAgo(400, at(2026, 12, 14))).toBe('2025-11-09');
  });

  it('recognises only real calendar dates as keys', () => {
    expect(['2026-02-28', '2024-02-29'].every(isDateKey)).toBe(true);
    expect(['2026-02-29', '2026-2-1', '', 'x', null].some(isDateKey)).toBe(false);
  });
});

describe('weekRange and weekdayName', () => {
  it.each([
    [at(2026, 12, 13), '2026-12-07', '2026-12-13', '周日'], // Sunday
    [at(2026, 12, 14), '2026-12-14', '2026-12-20', '周一'], // Monday
    [at(2026, 12, 31), '2026-12-28', '2027-01-03', '周四'], // across the year end
    [at(2026, 3, 8, 3), '2026-03-02', '2026-03-08', '周日'], // DST day
  ])('%s', (now, monday, sunday, name) => {
    expect(weekRange(now)).toEqual({ monday, sunday });
    expect(weekdayName(now)).toBe(name);
  });
});

describe('ages and days with us', () => {
  it.each([
    ['2018-01-07', at(2026, 1, 7), 8],
    ['2018-01-07', at(2026, 1, 6), 7],
    ['2018-01-07', at(2026, 12, 14), 8],
    ['2016-02-29', at(2026, 2, 28), 9],
    ['', at(2026, 1, 7), null],
  ])('ageInYears(%s)', (birthday, now, expected) => {
    expect(ageInYears(birthday, now)).toBe(expected);
  });

  it.each([
    ['2026-12-14', at(2026, 12, 14), 1],
    [undefined, at(2026, 8, 1), 1],
    [undefined, at(2026, 12, 14), 136],
    ['2026-12-20', at(2026, 12, 14), -5],
    ['2026-03-01', at(2026, 3, 31), 31], // across spring forward
  ])('daysWithUs(%s)', (start, now, expected) => {
    expect(daysWithUs(start, now)).toBe(expected);
  });
});
