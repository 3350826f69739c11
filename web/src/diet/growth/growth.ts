/**
 * Growth stages and height/weight records: BMI and its grade, the latest record and the body
 * type that steers every recommendation, the growth curve's points, and the stage table.
 */
import type { HealthEntry, StageKey } from '../record';

export type BodyType = '偏瘦' | '正常' | '超重';

export interface Bmi {
  /** The value as a float, for drawing and z-scores; grades and the text come from `exact`. */
  value: number;
  /** The value rounded to one decimal, halves up, as shown: "18.5". */
  text: string;
  /** The adult grade, taken from the exact unrounded value. */
  grade: BodyType;
  /** The exact value as a fraction num / den of integers. */
  exact: { num: bigint; den: bigint };
  /** The value rounded to one decimal, halves up, in tenths: 18.75 → 188. */
  tenths: bigint;
}

/** A height or weight as a number: numbers as they are, texts read as decimals, else null. */
export function measure(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v !== 'string' || v.trim() === '') return null;
  const n = Number(v.trim());
  return Number.isFinite(n) ? n : null;
}

const PLAIN_DECIMAL = /^(\d*)(?:\.(\d*))?$/;

/**
 * A height or weight as an exact decimal: digits and the number of them after the point.
 * Texts in plain decimal notation are taken digit for digit ("47.36" → 4736 / 10²); anything
 * else that reads as a number goes through its shortest decimal form. Null when the value
 * does not read as a number or has no plain decimal form (below 1e-6 or from 1e21 on).
 * decimalOf(" 160 ") → { digits: 160n, scale: 0 }.
 */
export function decimalOf(v: unknown): { digits: bigint; scale: number } | null {
  const n = measure(v);
  if (n === null || n < 0) return null;
  const text = typeof v === 'string' ? v.trim() : String(n);
  const m = PLAIN_DECIMAL.exec(text) ?? PLAIN_DECIMAL.exec(String(n));
  if (!m) return null;
  const frac = m[2] ?? '';
  const whole = m[1] ?? '';
  if (whole === '' && frac === '') return null;
  return { digits: BigInt((whole || '0') + frac), scale: frac.length };
}

/** Whether the exact BMI is below a cut-off given in tenths (185 for 18.5). */
export const bmiBelow = (bmi: Pick<Bmi, 'exact'>, tenths: number): boolean =>
  bmi.exact.num * 10n < BigInt(tenths) * bmi.exact.den;

/** Whether the exact BMI is above a cut-off given in tenths. */
export const bmiAbove = (bmi: Pick<Bmi, 'exact'>, tenths: number): boolean =>
  bmi.exact.num * 10n > BigInt(tenths) * bmi.exact.den;

/**
 * BMI = weight / (height / 100)², or null when either value is missing or not a number, when
 * the height is outside 50–250 cm, or when the weight is not above 0. It is computed exactly
 * from the decimals as typed, so a value that lies on a cut-off or on a half is not moved off
 * it by binary rounding. The adult grade uses the unrounded value: below 18.5 "偏瘦", above
 * 24 "超重", otherwise "正常".
 * bmiOf(150, 41.6) → { text: "18.5", grade: "偏瘦" } (18.49 shows as 18.5 but grades thin);
 * bmiOf(160, 48) → "18.8" (exactly 18.75); bmiOf(120, 34.56) → exactly 24.0, "正常".
 */
export function bmiOf(height: unknown, weight: unknown): Bmi | null {
  const h = decimalOf(height);
  const w = decimalOf(weight);
  if (!h || !w || w.digits === 0n) return null;
  // height in cm = h.digits / 10^h.scale; BMI = w · 10000 / height².
  const hLow = 50n * 10n ** BigInt(h.scale);
  const hHigh = 250n * 10n ** BigInt(h.scale);
  if (h.digits < hLow || h.digits > hHigh) return null;
  const num = w.digits * 10000n * 10n ** BigInt(2 * h.scale);
  const den = h.digits * h.digits * 10n ** BigInt(w.scale);
  // Halves up: floor(10 · BMI + 1/2) = floor((20 num + den) / (2 den)).
  const tenths = (20n * num + den) / (2n * den);
  const exact = { num, den };
  const grade: BodyType = bmiBelow({ exact }, 185) ? '偏瘦' : bmiAbove({ exact }, 240) ? '超重' : '正常';
  const text = `${tenths / 10n}.${tenths % 10n}`;
  return { value: Number(num) / Number(den), text, grade, exact, tenths };
}

export const dateOf = (r: HealthEntry): string => (typeof r.date === 'string' ? r.date : '');

/** The record with the greatest date (dates compare as text), or null without records. */
export function latestRecord(records: readonly HealthEntry[]): HealthEntry | null {
  let latest: HealthEntry | null = null;
  for (const r of records) if (!latest || dateOf(r) > dateOf(latest)) latest = r;
  return latest;
}

/**
 * The grade of the latest record's BMI; null when there is no record or the latest one has
 * no BMI (older records are not consulted).
 */
export function bodyTypeOf(records: readonly HealthEntry[]): BodyType | null {
  const latest = latestRecord(records);
  return latest ? (bmiOf(latest.height, latest.weight)?.grade ?? null) : null;
}

/** The records sorted by date, newest first (stable for equal dates). */
export function newestFirst(records: readonly HealthEntry[]): HealthEntry[] {
  return [...records].sort((a, b) => (dateOf(a) < dateOf(b) ? 1 : dateOf(a) > dateOf(b) ? -1 : 0));
}

export const CURVE = { width: 280, height: 120, margin: 24 } as const;

/**
 * The polyline points of one series in the 280 × 120 drawing: point i of n at
 * x = 24 + 232 · i / (n − 1), y = 96 − 72 · (v − lo) / range (range 1 when all values are
 * equal, so a flat series lies on the bottom), one decimal each. Null for fewer than 2 values.
 * curvePoints([20, 22]) → "24.0,96.0 256.0,24.0".
 */
export function curvePoints(values: readonly number[]): string | null {
  const n = values.length;
  if (n < 2) return null;
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  const range = hi - lo || 1;
  const inner = CURVE.width - 2 * CURVE.margin;
  const bottom = CURVE.height - CURVE.margin;
  const tall = CURVE.height - 2 * CURVE.margin;
  return values
    .map(
      (v, i) =>
        `${(CURVE.margin + (inner * i) / (n - 1)).toFixed(1)},${(bottom - (tall * (v - lo)) / range).toFixed(1)}`,
    )
    .join(' ');
}

/** The weight and height series of the curve: records by date ascending, positive numbers only. */
export function growthSeries(records: readonly HealthEntry[]): { weight: number[]; height: number[] } {
  const sorted = [...records].sort((a, b) => (dateOf(a) < dateOf(b) ? -1 : dateOf(a) > dateOf(b) ? 1 : 0));
  const positive = (v: unknown): number[] => {
    const n = measure(v);
    return n !== null && n > 0 ? [n] : [];
  };
  return {
    weight: sorted.flatMap((r) => positive(r.weight)),
    height: sorted.flatMap((r) => positive(r.height)),
  };
}

export interface StageInfo {
  label: string;
  energy: string;
  protein: string;
  notes: readonly string[];
}

export const STAGES: Readonly<Record<StageKey, StageInfo>> = {
  '3-6': {
    label: '3-6 岁（幼儿园）',
    energy: '1000-1400 千卡/天',
    protein: '13-19 g/天',
    notes: [
      '三餐两点，少食多餐',
      '补钙关键期，每天奶 300-500ml',
      '食物切碎煮软，培养自主进食',
      '少盐少糖，不吃油炸零食',
    ],
  },
  '6-12': {
    label: '6-12 岁（小学·猛长期）',
    energy: '1400-2000 千卡/天',
    protein: '25-40 g/天',
    notes: [
      '早餐必吃，保证能量上学',
      '优质蛋白每日 1-2 份（蛋/肉/豆）',
      '多钙促骨骼，每天奶 300ml',
      '蔬果 300g+，控精制糖',
    ],
  },
  '12-15': {
    label: '12-15 岁（初中·青春期）',
    energy: '1800-2400 千卡/天',
    protein: '40-60 g/天',
    notes: ['青春期启动，热量需求陡增', '铁+钙双补（女孩防贫血）', '保证早餐吃饱防上午犯困', '夜宵清淡，不影响睡眠'],
  },
  '15-18': {
    label: '15-18 岁（高中·备考）',
    energy: '2000-2800 千卡/天',
    protein: '55-75 g/天',
    notes: [
      '补脑：Omega-3、磷脂、B族',
      '护眼：叶黄素、维A（深色蔬菜）',
      '抗疲劳：复合碳水稳住血糖',
      '安神：少咖啡因，规律三餐',
    ],
  },
};

export const BMI_ADVICE: Readonly<Record<BodyType, string>> = {
  偏瘦: '（推荐偏高热量菜）',
  超重: '（推荐清淡低卡菜）',
  正常: '（均衡推荐）',
};
