/**
 * The BMI-for-age chart: the child's BMI at each record's age over the WHO percentile curves
 * for the child's sex, 2 to 18 years, as plain geometry that the view turns into a drawing.
 */
import { dateOf } from './growth';
import {
  bmiAtZ,
  isSex,
  lmsAt,
  PERCENTILE_Z,
  percentileOf,
  screenRecord,
  type ChildFacts,
  type Screening,
} from './screening';
import type { HealthEntry } from '../record';

export const CHART = { width: 340, height: 240, left: 34, right: 30, top: 20, bottom: 34 } as const;
/** Ages drawn, in months: 2 to 18 years. */
const FROM = 24;
const TO = 216;

export interface ChartCurve {
  /** 3, 15, 50, 85 or 97. */
  p: number;
  points: string;
  /** Where the curve's label goes, at its right end. */
  labelY: number;
}

export interface ChartPoint {
  x: number;
  y: number;
  date: string;
  bmiText: string;
  latest: boolean;
}

export interface BmiChart {
  curves: ChartCurve[];
  /** The areas between P3 and P15, P15 and P85, P85 and P97, as polygon points. */
  bands: { kind: 'low' | 'mid' | 'high'; points: string }[];
  xTicks: { x: number; label: string }[];
  yTicks: { y: number; label: string }[];
  points: ChartPoint[];
  /** "约第 45 百分位，处于正常范围" for the latest point. */
  summary: string;
  latest: Screening;
}

export type ChartResult =
  | { kind: 'chart'; chart: BmiChart }
  | { kind: 'noChild' }
  /** Birthday and sex are known, but no record has a BMI at an age from 2 to 18. */
  | { kind: 'noPoints' };

/**
 * "约第 45 百分位", or "低于第 1 百分位" / "高于第 99 百分位" at the ends.
 * percentileWords(0) → "约第 50 百分位".
 */
export function percentileWords(z: number): string {
  const p = percentileOf(z);
  if (p < 1) return '低于第 1 百分位';
  if (p > 99) return '高于第 99 百分位';
  return `约第 ${Math.round(p)} 百分位`;
}

const f1 = (v: number): string => v.toFixed(1);

/**
 * The chart of the records for the child, or why there is none. Records without a date, a
 * BMI or an age from 2 up to 18 years at their date are left out; the latest point is the
 * one with the greatest date.
 */
export function bmiChart(records: readonly HealthEntry[], child: ChildFacts | null): ChartResult {
  const sex = isSex(child?.gender) ? child.gender : null;
  if (!sex || !child?.birthday) return { kind: 'noChild' };
  const plotted: Screening[] = [];
  const dates: string[] = [];
  for (const r of records) {
    const s = screenRecord(r, child);
    if (!s || s.months === null || s.months < FROM || s.months >= TO || s.z === null) continue;
    plotted.push(s);
    dates.push(dateOf(r));
  }
  if (plotted.length === 0) return { kind: 'noPoints' };

  const months: number[] = [];
  for (let m = FROM; m <= TO; m += 3) months.push(m);
  const lms = months.map((m) => lmsAt(sex, m)!);
  const curveValues = PERCENTILE_Z.map(([p, z]) => ({ p, values: lms.map((row) => bmiAtZ(row, z)) }));

  const values = plotted.map((s) => s.bmi.value);
  const lo = Math.floor(Math.min(12, ...values) / 2) * 2;
  const hi = Math.ceil(Math.max(...curveValues[4]!.values, ...values) / 2) * 2;
  const innerW = CHART.width - CHART.left - CHART.right;
  const innerH = CHART.height - CHART.top - CHART.bottom;
  const xOf = (m: number): number => CHART.left + (innerW * (m - FROM)) / (TO - FROM);
  const yOf = (bmi: number): number => CHART.top + innerH - (innerH * (bmi - lo)) / (hi - lo);
  const line = (vs: number[]): string => vs.map((v, i) => `${f1(xOf(months[i]!))},${f1(yOf(v))}`).join(' ');

  const curves = curveValues.map(({ p, values: vs }) => ({ p, points: line(vs), labelY: yOf(vs[vs.length - 1]!) }));
  const band = (a: number, b: number): string =>
    `${line(curveValues[a]!.values)} ${line(curveValues[b]!.values).split(' ').reverse().join(' ')}`;
  const bands = [
    { kind: 'low' as const, points: band(0, 1) },
    { kind: 'mid' as const, points: band(1, 3) },
    { kind: 'high' as const, points: band(3, 4) },
  ];

  const xTicks: BmiChart['xTicks'] = [];
  for (let age = 2; age <= 18; age += 2) xTicks.push({ x: xOf(age * 12), label: String(age) });
  const yTicks: BmiChart['yTicks'] = [];
  const step = hi - lo > 24 ? 4 : 2;
  for (let v = lo; v <= hi; v += step) yTicks.push({ y: yOf(v), label: String(v) });

  let latestIndex = 0;
  for (let i = 1; i < dates.length; i++) if (dates[i]! > dates[latestIndex]!) latestIndex = i;
  const points = plotted.map((s, i) => ({
    x: xOf(s.months! + 0.5),
    y: yOf(s.bmi.value),
    date: dates[i]!,
    bmiText: s.bmi.text,
    latest: i === latestIndex,
  }));
  const latest = plotted[latestIndex]!;
  const summary = `${percentileWords(latest.z!)}，处于${latest.word}范围`;
  return { kind: 'chart', chart: { curves, bands, xTicks, yTicks, points, summary, latest } };
}
