import { describe, expect, it } from 'vitest';
import { bmiOf, bodyTypeOf, curvePoints, growthSeries, latestRecord } from '../../src/diet/growth/growth';

describe('BMI', () => {
  it.each([
    [150, 41.6, '18.5', '偏瘦'], // 18.49: shown rounded, graded unrounded
    ['150', '41.625', '18.5', '正常'], // exactly 18.5
    [100, 24, '24.0', '正常'], // exactly 24
    [100, 24.01, '24.0', '超重'],
    ['135', '32', '17.6', '偏瘦'],
    [' 160 ', '70', '27.3', '超重'],
    [50, 10, '40.0', '超重'], // 50 cm is inside the range
    [250, 100, '16.0', '偏瘦'],
    // Exact decimal arithmetic: values on a half or a cut-off are not moved by binary rounding.
    [160, 48, '18.8', '正常'], // exactly 18.75
    [120, 34.56, '24.0', '正常'], // exactly 24 (the float quotient is 24.000000000000004)
    ['120', '34.56', '24.0', '正常'],
    [160, 47.36, '18.5', '正常'], // exactly 18.5
    [160, 47.359, '18.5', '偏瘦'],
    ['160.0', '48.000', '18.8', '正常'],
    [100, 16.45, '16.5', '偏瘦'], // 16.45 exactly: halves up
    [100, 16.449, '16.4', '偏瘦'],
    ['0x64', '24', '24.0', '正常'], // any text that reads as a number, as before
  ])('%j cm, %j kg → %s %s', (h, w, text, grade) => {
    expect(bmiOf(h, w)).toMatchObject({ text, grade });
  });

  it.each([
    [45, 20], // below 50 cm
    [251, 80],
    ['', 30],
    [140, ''],
    [140, 0],
    [0, 30],
    ['abc', 30],
    [140, '30kg'],
    [140, -30], // a negative weight is a typing slip, not a thin child
    [null, undefined],
  ])('%j cm, %j kg → no BMI', (h, w) => {
    expect(bmiOf(h, w)).toBeNull();
  });
});

describe('latest record and body type', () => {
  it('the latest date decides, even when only an older record has a BMI', () => {
    const records = [
      { date: '2026-05-01', height: 140, weight: 30 },
      { date: '2026-12-01', height: '142', weight: '' },
      { date: '2026-03-01', height: 150, weight: 80 },
    ];
    expect(latestRecord(records)?.date).toBe('2026-12-01');
    expect(bodyTypeOf(records)).toBeNull();
    expect(bodyTypeOf(records.filter((r) => r.date !== '2026-12-01'))).toBe('偏瘦');
    expect(bodyTypeOf([])).toBeNull();
  });
});

describe('growth curve', () => {
  it.each([
    [[20, 22], '24.0,96.0 256.0,24.0'],
    [[30, 30, 30], '24.0,96.0 140.0,96.0 256.0,96.0'], // all equal: flat on the bottom
    [[10, 40, 20, 30], '24.0,96.0 101.3,24.0 178.7,72.0 256.0,48.0'],
  ])('%j → %s', (values, points) => {
    expect(curvePoints(values)).toBe(points);
  });

  it('a series of fewer than two values is not drawn', () => {
    expect(curvePoints([5])).toBeNull();
    expect(curvePoints([])).toBeNull();
  });

  it('series are sorted by date and filtered independently', () => {
    const s = growthSeries([
      { date: '2026-03-01', height: '120', weight: '' },
      { date: '2026-01-01', height: 118, weight: 21 },
      { date: '2026-02-01', height: 'x', weight: '-3' },
    ]);
    expect(s).toEqual({ weight: [21], height: [118, 120] });
  });
});
