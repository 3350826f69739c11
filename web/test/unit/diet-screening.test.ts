import { describe, expect, it } from 'vitest';
import { bmiChart } from '../../src/diet/growth/bmiChart';
import { WHO_2006, WHO_2007, WS_T_456, WS_T_586 } from '../../src/diet/growth/references';
import {
  ageInMonthsAt,
  bmiAtZ,
  bodyTypeFor,
  HINT_FILL_PROFILE,
  HINT_FUTURE_BIRTHDAY,
  HINT_UNDER_TWO,
  lmsAt,
  percentileOf,
  REF_WHO_2006,
  REF_WHO_2007,
  REF_WS_T_456,
  REF_WS_T_586,
  REF_WS_T_BOTH,
  screenRecord,
  zScore,
} from '../../src/diet/growth/screening';

describe('shipped reference tables', () => {
  it('hold the published spot values', () => {
    expect(WHO_2007['男'].find((r) => r[0] === 96)).toEqual([96, -1.4629, 15.7368, 0.09526]);
    expect(WHO_2007['女'].find((r) => r[0] === 228)).toEqual([228, -0.7496, 21.4269, 0.14441]);
    expect(WHO_2006['男'][0]).toEqual([0, -0.3053, 13.4069, 0.0956]);
    const row = (t: typeof WS_T_586, age: number) => t.find((r) => r[0] === age);
    expect(row(WS_T_586, 6)?.slice(1, 3)).toEqual([16.4, 17.7]);
    expect(row(WS_T_586, 13)?.slice(3, 5)).toEqual([22.2, 25.0]);
    expect(row(WS_T_586, 17.5)?.slice(3, 5)).toEqual([23.9, 27.8]);
    expect(row(WS_T_456, 6)?.slice(1, 3)).toEqual([13.2, 13.4]);
    expect(row(WS_T_456, 11)?.[3]).toBe(13.7);
    expect(row(WS_T_456, 17.5)?.slice(1, 3)).toEqual([16.8, 17.9]);
  });

  it('cover every month and half-year without gaps', () => {
    for (const sex of ['男', '女'] as const) {
      expect(WHO_2006[sex].map((r) => r[0])).toEqual(Array.from({ length: 61 }, (_, i) => i));
      expect(WHO_2007[sex].map((r) => r[0])).toEqual(Array.from({ length: 168 }, (_, i) => 61 + i));
    }
    expect(WS_T_586.map((r) => r[0])).toEqual(Array.from({ length: 25 }, (_, i) => 6 + i / 2));
    expect(WS_T_456.map((r) => r[0])).toEqual(Array.from({ length: 24 }, (_, i) => 6 + i / 2));
    // From 24 months the standing row is used.
    expect(lmsAt('男', 24)).toEqual([24, -0.6187, 16.0189, 0.07785]);
  });
});

describe('z-scores and percentiles', () => {
  it('boys at 96 months with BMI 15.7368 are at z 0, the 50th percentile', () => {
    const z = zScore(15.7368, lmsAt('男', 96)!);
    expect(z).toBeCloseTo(0, 6);
    expect(percentileOf(z)).toBeCloseTo(50, 5);
  });

  it.each([
    [-1.881, 3],
    [-1.036, 15],
    [1.036, 85],
    [1.881, 97],
    [-3, 0.135],
  ])('z %d is about the %d th percentile', (z, p) => {
    expect(percentileOf(z)).toBeCloseTo(p, 1);
  });

  it('the curve at a z-score gives that z-score back', () => {
    const row = lmsAt('女', 150)!;
    for (const z of [-1.881, 0, 1.036]) expect(zScore(bmiAtZ(row, z), row)).toBeCloseTo(z, 9);
    expect(bmiAtZ(row, 0)).toBe(row[2]);
  });
});

describe('age at the day of measurement', () => {
  it.each([
    ['2018-01-07', '2026-01-07', 96],
    ['2018-01-07', '2026-01-06', 95],
    ['2018-01-31', '2018-02-28', 0],
    ['2018-01-31', '2018-03-01', 1],
    ['2018-1-7', '2018-01-07', 0],
    ['2026-01-07', '2026-01-06', -1],
    ['2027-01-07', '2026-01-07', -1],
    ['2026-02-01', '2026-01-07', -1],
    ['2018-02-30', '2026-01-07', null], // no such date
    ['', '2026-01-07', null],
    ['2018-01-07', '', null],
  ])('%s to %s → %j months', (birthday, date, months) => {
    expect(ageInMonthsAt(birthday, date)).toBe(months);
  });
});

describe('screening by the child references', () => {
  const boy = { birthday: '2018-01-07', gender: '男' };
  const girl = { birthday: '2018-01-07', gender: '女' };
  /** A weight giving exactly the BMI at 100 cm. */
  const at = (date: string, bmi: number) => ({ date, height: 100, weight: bmi });

  it.each([
    // 8 years, WHO median: normal (the adult cut-offs said thin)
    ['8 y boy at the WHO median', boy, at('2026-01-07', 15.7), '正常', '正常', REF_WS_T_BOTH],
    // WS/T 586 boys 6.0: 16.4 / 17.7, exactly at the cut-offs
    ['6.0 boy just below 超重', boy, at('2024-01-07', 16.39), '正常', '正常', REF_WS_T_BOTH],
    ['6.0 boy exactly at 超重', boy, at('2024-01-07', 16.4), '超重', '超重', REF_WS_T_586],
    ['6.0 boy exactly at 肥胖', boy, at('2024-01-07', 17.7), '肥胖', '超重', REF_WS_T_586],
    // the half-year groups: at 6 y 6 m the 6.5 row (16.7) applies, a day before the 6.0 row
    ['6 y 5 m 30 d boy at 16.5', boy, at('2024-07-06', 16.5), '超重', '超重', REF_WS_T_586],
    ['6 y 6 m boy at 16.5', boy, at('2024-07-07', 16.5), '正常', '正常', REF_WS_T_BOTH],
    // WS/T 456 on the BMI rounded to one decimal: boys 6.0 ≤ 13.2 severe, ≤ 13.4 mild
    ['6.0 boy at 13.24 (13.2)', boy, at('2024-01-07', 13.24), '中重度消瘦', '偏瘦', REF_WS_T_456],
    ['6.0 boy at 13.25 (13.3)', boy, at('2024-01-07', 13.25), '轻度消瘦', '偏瘦', REF_WS_T_456],
    ['6.0 boy at 13.45 (13.5)', boy, at('2024-01-07', 13.45), '正常', '正常', REF_WS_T_BOTH],
    ['girl 13.0 at 22.2', girl, at('2031-01-07', 22.2), '超重', '超重', REF_WS_T_586],
    ['girl 11.0 at 13.7', girl, at('2029-01-07', 13.7), '中重度消瘦', '偏瘦', REF_WS_T_456],
    // 17.5–18: the last rows of both tables
    ['17 y 11 m boy at 16.8', boy, at('2035-12-31', 16.8), '中重度消瘦', '偏瘦', REF_WS_T_456],
    // the 6-year change of reference: the day before, WHO 2007 z-scores
    ['5 y 11 m boy at 16.4', boy, at('2024-01-06', 16.4), '正常', '正常', REF_WHO_2007],
    ['5 y 11 m boy at 18.5 (z > 2)', boy, at('2024-01-06', 18.5), '肥胖', '超重', REF_WHO_2007],
    ['4 y boy at 13.0 (z < −2)', boy, at('2022-01-07', 13.0), '消瘦', '偏瘦', REF_WHO_2006],
    ['2 y girl at 17.5 (z > 1)', girl, at('2020-01-07', 17.5), '超重', '超重', REF_WHO_2006],
    // 18 years: the adult cut-offs, without a hint
    ['18 y boy at 18.0', boy, at('2036-01-07', 18.0), '偏瘦', '偏瘦', null],
  ])('%s', (_, child, record, word, grade, reference) => {
    const s = screenRecord(record, child)!;
    expect(s).toMatchObject({ word, grade, reference });
    if (reference) expect(s.hint).toBeNull();
  });

  it.each([
    ['no birthday', { gender: '男' }, HINT_FILL_PROFILE],
    ['no gender', { birthday: '2018-01-07' }, HINT_FILL_PROFILE],
    ['a gender that is neither', { birthday: '2018-01-07', gender: '其他' }, HINT_FILL_PROFILE],
    ['an unreadable birthday', { birthday: '2018-13-40', gender: '男' }, HINT_FILL_PROFILE],
    ['no profile', null, HINT_FILL_PROFILE],
    ['a birthday after the record', { birthday: '2027-02-01', gender: '男' }, HINT_FUTURE_BIRTHDAY],
    ['under two years', { birthday: '2025-01-08', gender: '男' }, HINT_UNDER_TWO],
  ])('%s: adult cut-offs with a hint', (_, child, hint) => {
    const s = screenRecord(at('2027-01-07', 15.7), child)!;
    expect(s).toMatchObject({ word: '偏瘦', grade: '偏瘦', reference: null, hint });
  });

  it('records it cannot place are graded by the adult cut-offs, never thrown on', () => {
    expect(screenRecord({ date: '', height: 100, weight: 15.7 }, boy)).toMatchObject({
      grade: '偏瘦',
      reference: null,
    });
    expect(screenRecord({ date: '2026-01-07', height: 250, weight: 1.5 }, boy)).toMatchObject({ reference: null });
    expect(screenRecord({ date: '2026-01-07', height: 45, weight: 20 }, boy)).toBeNull();
  });

  it('the body type is that of the latest record at its own date', () => {
    const records = [at('2024-01-07', 16.5), at('2026-01-07', 15.7)];
    expect(bodyTypeFor(records, boy)).toBe('正常');
    expect(bodyTypeFor(records, { birthday: '2018-01-07' })).toBe('偏瘦');
    expect(bodyTypeFor(records.slice(0, 1), boy)).toBe('超重');
    expect(bodyTypeFor([], boy)).toBeNull();
  });
});

describe('BMI-for-age chart', () => {
  const boy = { birthday: '2018-01-07', gender: '男' };

  it('places the records over the five percentile curves and words the latest point', () => {
    const records = [
      { date: '2026-01-07', height: 100, weight: 15.7368 }, // 96 months, the median
      { date: '2024-01-07', height: 100, weight: 16 },
      { date: '2019-06-01', height: 80, weight: 10 }, // under two: left out
      { date: '', height: 100, weight: 15 }, // no date: left out
      { date: '2025-01-07', height: '', weight: 20 }, // no BMI: left out
    ];
    const result = bmiChart(records, boy);
    if (result.kind !== 'chart') throw new Error(result.kind);
    const c = result.chart;
    expect(c.curves.map((k) => k.p)).toEqual([3, 15, 50, 85, 97]);
    expect(c.points.map((p) => [p.date, p.latest])).toEqual([
      ['2026-01-07', true],
      ['2024-01-07', false],
    ]);
    expect(c.summary).toBe('约第 50 百分位，处于正常范围');
    // Later ages lie further right; higher BMIs higher up (smaller y).
    expect(c.points[0]!.x).toBeGreaterThan(c.points[1]!.x);
    expect(c.points[0]!.y).toBeGreaterThan(c.points[1]!.y);
    // P97 lies above P3 at every age drawn.
    const ys = (p: number) =>
      c.curves
        .find((k) => k.p === p)!
        .points.split(' ')
        .map((xy) => Number(xy.split(',')[1]));
    ys(97).forEach((y, i) => expect(y).toBeLessThan(ys(3)[i]!));
    expect(c.xTicks.map((t) => t.label)).toEqual(['2', '4', '6', '8', '10', '12', '14', '16', '18']);
  });

  it.each([
    // Boys 8.0: WS/T 586 17.8 / 19.7, WS/T 456 ≤ 13.6 / ≤ 14.0; percentiles worked by hand from L/M/S.
    [22, '高于第 99 百分位，处于肥胖范围'], // z 2.78
    [20, '约第 98 百分位，处于肥胖范围'], // z 2.12
    [18.5, '约第 93 百分位，处于超重范围'], // z 1.51
    [13.8, '约第 6 百分位，处于轻度消瘦范围'], // z −1.52
    [13.0, '约第 1 百分位，处于中重度消瘦范围'], // z −2.31
  ])('a boy of 96 months at BMI %d: %s', (bmi, summary) => {
    const result = bmiChart([{ date: '2026-01-07', height: 100, weight: bmi }], boy);
    expect(result.kind === 'chart' && result.chart.summary).toBe(summary);
  });

  it('says what is missing instead of drawing', () => {
    expect(bmiChart([{ date: '2026-01-07', height: 100, weight: 15 }], { birthday: '2018-01-07' }).kind).toBe(
      'noChild',
    );
    expect(bmiChart([], boy).kind).toBe('noPoints');
    expect(bmiChart([{ date: '2037-01-07', height: 170, weight: 60 }], boy).kind).toBe('noPoints');
  });
});
