import { describe, expect, it } from 'vitest';
import {
  advance,
  clampCount,
  clockText,
  ownRun,
  phaseLine,
  progressLines,
  runState,
  runView,
  starsText,
  type FocusCursor,
  type FocusItem,
} from '../../src/companion/run';
import {
  historyTotals,
  midnightOf,
  readHistory,
  recordDay,
  saveHistoryRecord,
  upsertHistory,
  type HistoryRecord,
} from '../../src/companion/history';
import { recordLines, stateLine, wrapLines } from '../../src/companion/card';

const plan = (...items: Array<[string, number]>): FocusItem[] =>
  items.map(([subject, count]) => ({ subject, count, done: 0 }));
const fresh = (): FocusCursor => ({ pi: 0, fi: 0, phase: 'study', remain: 1500 });

/** Steps one phase end at a time and writes down each phase the run passes through. */
function phases(p: FocusItem[]): string[] {
  const c = fresh();
  const seen: string[] = [];
  for (let guard = 0; guard < 100; guard++) {
    seen.push(c.phase === 'study' ? `${p[c.pi]!.subject}${c.fi + 1}` : 'break');
    if (advance(p, c, c.remain).finished) return seen;
  }
  throw new Error('run never finished');
}

describe('phase machine', () => {
  it.each([
    ['one subject × 1: one focus, no break', plan(['数学', 1]), ['数学1']],
    ['one subject × 3', plan(['数学', 3]), ['数学1', 'break', '数学2', 'break', '数学3']],
    [
      '数学 × 2 + 语文 × 1: a break also follows the last pomodoro of 数学',
      plan(['数学', 2], ['语文', 1]),
      ['数学1', 'break', '数学2', 'break', '语文1'],
    ],
    [
      'three subjects',
      plan(['数学', 1], ['语文', 2], ['英语', 1]),
      ['数学1', 'break', '语文1', 'break', '语文2', 'break', '英语1'],
    ],
  ])('%s', (_name, p, expected) => {
    expect(phases(p)).toEqual(expected);
    expect(p.map((i) => i.done)).toEqual(p.map((i) => i.count));
  });

  it('a 1 × 1 plan finishes exactly at 1500 seconds, not one second earlier', () => {
    const p = plan(['数学', 1]);
    const c = fresh();
    expect(advance(p, c, 1499)).toEqual({ finished: false, phaseEnds: 0, leftover: 0 });
    expect(c.remain).toBe(1);
    expect(advance(p, c, 1)).toEqual({ finished: true, phaseEnds: 1, leftover: 0 });
    expect(p[0]!.done).toBe(1);
  });

  it('a long sleep crosses every phase end it passed, in order', () => {
    const p = plan(['数学', 2], ['语文', 1]);
    const c = fresh();
    // focus 1500 + break 300 + 100 s into the second focus.
    expect(advance(p, c, 1900)).toMatchObject({ finished: false, phaseEnds: 2 });
    expect(c).toEqual({ pi: 0, fi: 1, phase: 'study', remain: 1400 });
    expect(p.map((i) => i.done)).toEqual([1, 0]);
    // The rest of the run and 42 s more: it finished 42 s ago.
    expect(advance(p, c, 1400 + 300 + 1500 + 42)).toEqual({ finished: true, phaseEnds: 3, leftover: 42 });
    expect(p.map((i) => i.done)).toEqual([2, 1]);
  });

  it('done counts keep growing when an ended plan is run again', () => {
    const p: FocusItem[] = [{ subject: '数学', count: 1, done: 3 }];
    expect(advance(p, fresh(), 1500).finished).toBe(true);
    expect(p[0]!.done).toBe(4);
  });

  it('a stored phase with no time left ends at the next tick instead of standing still', () => {
    const p = plan(['数学', 2]);
    const c: FocusCursor = { pi: 0, fi: 0, phase: 'study', remain: 0 };
    expect(advance(p, c, 0).phaseEnds).toBe(1);
    expect(c).toMatchObject({ phase: 'break', remain: 300 });
  });
});

describe('run texts', () => {
  it('clock, phase line, progress list and stars', () => {
    expect([clockText(1500), clockText(59), clockText(0), clockText(601)]).toEqual([
      '25:00',
      '00:59',
      '00:00',
      '10:01',
    ]);
    const p: FocusItem[] = [
      { subject: '数学', count: 2, done: 2 },
      { subject: '语文', count: 1, done: 0 },
      { subject: '英语', count: 3, done: 0 },
    ];
    expect(phaseLine(p, { pi: 1, fi: 0, phase: 'study', remain: 9 })).toBe('📚 专注中 · 语文（第 1 个番茄）');
    expect(phaseLine(p, { pi: 1, fi: 0, phase: 'break', remain: 9 })).toBe('🧸 休息中（5 分钟）');
    expect(progressLines(p, { pi: 1, fi: 0, phase: 'study', remain: 9 })).toEqual([
      '✅ 数学 2/2',
      '▶️ 语文 0/1',
      '⬜ 英语 0/3',
    ]);
    expect([starsText(null), starsText(1), starsText(5)]).toEqual(['★★★★☆', '★☆☆☆☆', '★★★★★']);
  });

  it.each([
    ['0', 1],
    ['abc', 1],
    ['', 1],
    ['15', 10],
    ['3', 3],
    ['-2', 1],
    ['2.9', 2],
  ])('count field %j adds an item × %i', (typed, count) => {
    expect(clampCount(typed)).toBe(count);
  });
});

describe('reading a stored record', () => {
  it('draws garbage without changing it', () => {
    const stored = {
      role: 7,
      icon: '',
      name: null,
      plan: [null, { subject: '数学', count: '99', done: 'x' }],
      score: 9,
    };
    const before = JSON.stringify(stored);
    const view = runView(stored)!;
    expect(view).toMatchObject({ icon: '🧸', name: '', distract: 0, score: null, end: null, role: null });
    expect(view.plan).toEqual([
      { subject: '', count: 1, done: 0 },
      { subject: '数学', count: 10, done: 0 },
    ]);
    expect(runState(view)).toBe('setup');
    expect(JSON.stringify(stored)).toBe(before);
    expect(runView('junk')).toBeNull();
  });

  it('ownRun repairs the members in place and keeps the others', () => {
    const stored: Record<string, unknown> = {
      name: '妈妈',
      plan: [{ subject: '数学', count: 2, extra: 1 }],
      keep: 'me',
    };
    const run = ownRun(stored);
    expect(run).toBe(stored);
    expect(stored).toMatchObject({ keep: 'me', distract: 0, plan: [{ subject: '数学', count: 2, done: 0, extra: 1 }] });
    expect('cursor' in stored).toBe(false);
  });

  it('tells the states apart', () => {
    expect(runState(runView(null))).toBe('none');
    expect(runState(runView({ name: 'a', start: 5, end: null }))).toBe('active');
    expect(runState(runView({ name: 'a', start: 5, end: 9 }))).toBe('ended');
  });
});

const day = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();
const rec = (date: unknown, total: unknown) => ({
  date,
  total,
  start: 0,
  end: 0,
  distract: 0,
  score: 4,
  name: '',
  note: '',
});

describe('history totals and streak', () => {
  // Wednesday 2026-12-16, 10:00 local time.
  const now = new Date(2026, 11, 16, 10).getTime();

  it.each([
    ['today and the two days before', [day(2026, 12, 16), day(2026, 12, 15), day(2026, 12, 14)], 3],
    ['nothing today, whatever precedes', [day(2026, 12, 15), day(2026, 12, 14)], 0],
    ['a gap stops the count', [day(2026, 12, 16), day(2026, 12, 14)], 1],
    ['a timestamp that is not a midnight does not count', [day(2026, 12, 16) + 3600_000], 0],
    ['text dates never count', ['2026-12-16', '2026-12-15'], 0],
  ])('streak: %s', (_name, dates, streak) => {
    expect(
      historyTotals(
        dates.map((d) => rec(d, 1)),
        now,
      ).streak,
    ).toBe(streak);
  });

  it('sums the week from Monday and the calendar month, reading timestamps and date keys', () => {
    const list = [
      rec(day(2026, 12, 14), 2), // Monday: week and month
      rec('2026-12-15', '3'), // sample form, total as text
      rec(day(2026, 12, 13), 4), // Sunday before: month only
      rec('2026-11-30', 8), // last month
      rec(day(2025, 12, 16), 16), // same month a year earlier
      null,
      'junk',
      rec('someday', 32),
      rec(day(2026, 12, 16), 'x'),
    ];
    expect(historyTotals(list, now)).toEqual({ week: 5, month: 9, streak: 1 });
  });

  it('on a Sunday the week reaches back to Monday six days before; on the first of a month only that day counts', () => {
    const sunday = new Date(2026, 11, 20, 23, 59).getTime();
    expect(historyTotals([rec(day(2026, 12, 14), 1), rec(day(2026, 12, 13), 1)], sunday).week).toBe(1);
    const first = new Date(2027, 0, 1, 0, 0, 30).getTime();
    expect(historyTotals([rec(day(2026, 12, 31), 5), rec(day(2027, 1, 1), 1)], first)).toMatchObject({
      month: 1,
      streak: 2,
    });
  });

  it('counts across a daylight-saving change (23-hour day in zones that have one)', () => {
    const after = new Date(2026, 2, 9, 12).getTime();
    const dates = [day(2026, 3, 9), day(2026, 3, 8), day(2026, 3, 7)];
    expect(
      historyTotals(
        dates.map((d) => rec(d, 1)),
        after,
      ).streak,
    ).toBe(3);
  });

  it('a run ending after midnight is kept under the later day', () => {
    const end = new Date(2026, 11, 17, 0, 10).getTime();
    expect(midnightOf(end)).toBe(day(2026, 12, 17));
    expect(recordDay('2026-12-17')).toBe(day(2026, 12, 17));
    expect(recordDay('17.12.2026')).toBeNull();
  });

  it('one record per day: the same day replaces in place, another day appends, garbage stays', () => {
    const list: unknown[] = ['junk', rec(day(2026, 12, 15), 1), rec(day(2026, 12, 16), 1)];
    upsertHistory(list, rec(day(2026, 12, 15), 5) as HistoryRecord);
    upsertHistory(list, rec(day(2026, 12, 17), 2) as HistoryRecord);
    expect(list.map((r) => (typeof r === 'string' ? r : (r as HistoryRecord).total))).toEqual(['junk', 5, 1, 2]);
  });

  it('a stored history that is not a list reads as empty and a save starts a new list', () => {
    localStorage.setItem('orlune_companion_v1_history', '{"a":1}');
    expect(readHistory()).toEqual([]);
    saveHistoryRecord(rec(day(2026, 12, 16), 1) as HistoryRecord);
    expect(JSON.parse(localStorage.getItem('orlune_companion_v1_history')!)).toHaveLength(1);
  });
});

describe('record card and state line', () => {
  const start = new Date(2026, 11, 16, 19, 5).getTime();
  const ended = runView({
    role: '妈妈',
    icon: '👩',
    name: '妈妈',
    plan: [
      { subject: '数学', count: 3, done: 1 },
      { subject: '语文', count: 1, done: 0 },
    ],
    distract: 2,
    start,
    end: start + 30 * 60_000,
    score: null,
    bookNote: '',
  })!;

  it('lists planned counts, done pomodoros and the unchosen score as 4', () => {
    expect(recordLines(ended, { week: 7, month: 20, streak: 3 })).toEqual([
      '🤝 学伴：👩 妈妈',
      '📅 日期：2026-12-16',
      '🕒 开始：19:05\u3000结束：19:35',
      '🍅 番茄：1 个（25 分钟）',
      '📝 学科：数学 3、语文 1',
      '💫 走神：2 次',
      '⭐ 评分：★★★★☆ 4/5',
      '🔥 学伴连续打卡 3 天 · 本周 7 🍅 · 本月 20 🍅',
    ]);
    expect(recordLines({ ...ended, bookNote: '读了西游记' }, { week: 0, month: 0, streak: 0 }).at(-1)).toBe(
      '📖 读了西游记',
    );
  });

  it('the state line marks a run that started yesterday', () => {
    expect(stateLine(ended, start + 3600_000)).toBe('上一次：2026-12-16 19:05');
    expect(stateLine(ended, new Date(2026, 11, 17, 8).getTime())).toBe(
      '上一次：2026-12-16 19:05（这是昨天，可清除后重新制定今日计划）',
    );
    expect(stateLine({ ...ended, end: null }, start)).toBe('开始时间：2026-12-16 19:05');
    expect(stateLine(runView({ name: 'x' }), start)).toBe('');
  });

  it('wraps character by character, a too-wide first character still taking a line', () => {
    const width = (s: string) => Array.from(s).length * 10;
    expect(wrapLines('一二三四五', 25, width)).toEqual(['一二', '三四', '五']);
    expect(wrapLines('一', 5, width)).toEqual(['一']);
    expect(wrapLines('', 25, width)).toEqual(['']);
  });
});
