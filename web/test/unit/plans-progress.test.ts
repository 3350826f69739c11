import { describe, expect, it } from 'vitest';
import type { ReadingLogEntry } from '../../src/core/types';
import {
  GENERAL,
  generalUnit,
  planProgress,
  progressOfAll,
  READING,
  readingUnit,
  sortedLog,
  summariseLog,
  type AnyPlan,
} from '../../src/plans/progress';
import { csvBlob, csvText, utcDateStamp } from '../../src/plans/csv';

const book = (over: Partial<AnyPlan> = {}): AnyPlan => ({
  id: 'b1',
  name: '书',
  mode: 'pages',
  daily: 10,
  total: 200,
  startDate: '2026-03-01',
  finishDate: '',
  ...over,
});
const log = (...entries: Array<[string, number | string, string?]>) =>
  entries.map(([date, amount, bookId = 'b1']) => ({ bookId, date, amount }));

describe('plan progress and the automatic finish', () => {
  it('150 + 60 of 200 pages finishes automatically: total −200, finish date the later entry', () => {
    const plans = [book()];
    const { progress, finished } = progressOfAll(plans, log(['2026-03-09', 60], ['2026-03-04', 150]), READING);
    expect(plans[0]).toMatchObject({ total: -200, finishDate: '2026-03-09' });
    expect(finished).toEqual([{ id: 'b1', total: -200, finishDate: '2026-03-09' }]);
    expect(progress[0]).toEqual({
      read: 210,
      total: 200,
      pct: 100,
      done: true,
      startDate: '2026-03-01',
      finishDate: '2026-03-09',
      days: 9,
    });
    // Computing again changes nothing more.
    expect(progressOfAll(plans, log(['2026-03-09', 60], ['2026-03-04', 150]), READING).finished).toEqual([]);
  });

  it.each([
    [
      '199 of 200 shows 100% (99.5 rounds up) and is not done',
      book(),
      log(['2026-03-02', 199]),
      { pct: 100, done: false },
    ],
    [
      'no total never finishes and shows 0%',
      book({ total: 0 }),
      log(['2026-03-02', 999]),
      { pct: 0, done: false, total: 0 },
    ],
    [
      'no start date: the earliest log date',
      book({ startDate: '', finishDate: '2026-03-10' }),
      log(['2026-03-08', 1], ['2026-03-05', 1]),
      { startDate: '2026-03-05', days: 6, done: true },
    ],
    [
      'marked read without start date or log: a dash and 0 days',
      book({ startDate: '', finishDate: '2026-03-10' }),
      [],
      { startDate: '', days: 0, done: true },
    ],
    ['finish before start counts 1 day', book({ startDate: '2026-03-10', finishDate: '2026-03-01' }), [], { days: 1 }],
    [
      'a negative total stays finished after its log is deleted',
      book({ total: -200, finishDate: '2026-03-05' }),
      [],
      { done: true, total: 200 },
    ],
    [
      'garbage amounts and totals read as numbers or 0',
      book({ total: '100' as unknown as number }),
      [...log(['2026-03-02', '30'], ['2026-03-02', 'abc'])],
      { read: 30, pct: 30 },
    ],
  ])('%s', (_name, plan, entries, expected) => {
    const { progress } = progressOfAll([plan], entries, READING);
    expect(progress[0]).toMatchObject(expected);
  });

  it('reaches across a daylight-saving change by calendar days', () => {
    const p = planProgress(book({ startDate: '2026-03-07', finishDate: '2026-03-09' }), {
      read: 0,
      earliest: '',
      latest: '',
    });
    expect(p.days).toBe(3);
  });

  it('general plans: 5 × 100 of 2000 is 25%; 1500 + 600 finish on the later date', () => {
    const plan = { id: 'p', name: '每日跳绳', unit: ' 个 ', total: 2000, startDate: '2026-03-01' } as AnyPlan;
    const five = Array.from({ length: 5 }, (_, i) => ({ planId: 'p', date: `2026-03-0${i + 1}`, amount: 100 }));
    expect(progressOfAll([{ ...plan }], five, GENERAL).progress[0]).toMatchObject({ read: 500, pct: 25 });
    const done = { ...plan };
    progressOfAll(
      [done],
      [
        { planId: 'p', date: '2026-03-07', amount: 600 },
        { planId: 'p', date: '2026-03-02', amount: 1500 },
      ],
      GENERAL,
    );
    expect(done).toMatchObject({ total: -2000, finishDate: '2026-03-07' });
    expect(generalUnit(plan)).toBe('个');
  });

  it('unit labels', () => {
    expect(['chapters', 'time', 'pages', 'x', undefined].map((mode) => readingUnit(book({ mode } as AnyPlan)))).toEqual(
      ['章回', '分钟', '页', '页', '页'],
    );
    expect(generalUnit({ id: 'p', name: 'x' } as AnyPlan)).toBe('');
  });

  it('summarises a log without being thrown by entries that are not records', () => {
    const s = summariseLog(
      [null, 'x', 5, { bookId: 'b1', amount: 3 }, { bookId: 'b1', date: '2026-01-02', amount: 1 }],
      'bookId',
    );
    expect(s.get('b1')).toEqual({ read: 4, earliest: '2026-01-02', latest: '2026-01-02' });
  });
});

describe('log order', () => {
  it('latest date first; entries of one date keep their logging order', () => {
    const entries = [
      { bookId: 'a', date: '2026-03-01', amount: 1 },
      { bookId: 'b', date: '2026-03-02', amount: 2 },
      { bookId: 'c', date: '2026-03-01', amount: 3 },
      'junk',
      { bookId: 'd', date: '2026-03-02', amount: 4 },
    ];
    expect(sortedLog<ReadingLogEntry>(entries).map((e) => e.bookId)).toEqual(['b', 'd', 'a', 'c']);
  });
});

describe('CSV text', () => {
  it('quotes every field, doubles quotes, joins rows by LF with none at the end', () => {
    const text = csvText([
      ['日期', '书名', '计量', '当日进度'],
      ['2026-03-02', '他说"你好", 再见', '页', '12'],
      ['2026-03-01', '两行\n书名', '', '0'],
    ]);
    expect(text).toBe(
      '"日期","书名","计量","当日进度"\n"2026-03-02","他说""你好"", 再见","页","12"\n"2026-03-01","两行\n书名","","0"',
    );
  });

  it.each([
    ['=1+1', `"'=1+1"`],
    ['+86 电话', `"'+86 电话"`],
    ['-跳绳-', `"'-跳绳-"`],
    ['@SUM(A1)', `"'@SUM(A1)"`],
    ['\t=1', `"'\t=1"`],
    ['a=1', '"a=1"'],
    ['"=1"', '"""=1"""'],
  ])('a cell starting a formula is written as text: %j', (value, field) => {
    expect(csvText([[value]])).toBe(field);
  });

  it('the file starts with the byte-order mark and is UTF-8 CSV', async () => {
    const blob = csvBlob([['a', '书']]);
    expect(blob.type).toBe('text/csv;charset=utf-8');
    const bytes = new Uint8Array(await blob.arrayBuffer());
    expect(Array.from(bytes.slice(0, 3))).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(bytes.slice(3))).toBe('"a","书"');
  });

  it('names the file by the UTC date, which may differ from the local one', () => {
    // 2026-12-16 07:30 in Shanghai is still 12-15 in UTC.
    expect(utcDateStamp(Date.UTC(2026, 11, 15, 23, 30))).toBe('20261215');
  });
});
