/**
 * Growth screening by the child references: a record's BMI judged for the child's sex and
 * age at the day of measurement. From 6 to 18 years by China's school-age cut-offs (WS/T
 * 586-2018 for 超重 and 肥胖, WS/T 456-2014 for 消瘦); from 2 to 6 years by WHO BMI-for-age
 * z-scores. Without a usable birthday and sex, and from 18 years on, the adult cut-offs apply.
 * The grade the rest of the diet tab uses stays one of "偏瘦", "正常", "超重".
 */
import { bmiBelow, bmiOf, latestRecord, type Bmi, type BodyType } from './growth';
import { WHO_2006, WHO_2007, WS_T_456, WS_T_586, type LmsRow } from './references';
import type { HealthEntry } from '../record';

export type Sex = '男' | '女';

/** What the profile tells about the child: its members as stored, unchecked. */
export interface ChildFacts {
  birthday?: unknown;
  gender?: unknown;
}

/** The finer words a child reference gives; the adult grades are words too. */
export type ScreeningWord = BodyType | '中重度消瘦' | '轻度消瘦' | '消瘦' | '肥胖';

export interface Screening {
  bmi: Bmi;
  /** The grade the engine and the on-demand panel use. */
  grade: BodyType;
  /** The word shown: the finer word of a child reference, or the adult grade. */
  word: ScreeningWord;
  /** "按 WS/T 586-2018 儿童标准" and the like; null when the adult cut-offs were used. */
  reference: string | null;
  /** With the adult cut-offs: why the child references were not used, when the parent can act on it. */
  hint: string | null;
  /** Completed months of age at the record's date; null when unknown. */
  months: number | null;
  /** WHO BMI-for-age z-score at that age (2–18 years), else null. */
  z: number | null;
  sex: Sex | null;
}

export const HINT_FILL_PROFILE = '（在个人资料中填写孩子的生日和性别，可按儿童标准判断）';
export const HINT_FUTURE_BIRTHDAY = '（个人资料中的生日晚于测量日期，未按儿童标准判断）';
export const HINT_UNDER_TWO = '（2 岁以下不按儿童 BMI 标准判断）';

export const REF_WS_T_586 = '按 WS/T 586-2018 儿童标准';
export const REF_WS_T_456 = '按 WS/T 456-2014 儿童标准';
export const REF_WS_T_BOTH = '按 WS/T 586-2018 与 WS/T 456-2014 儿童标准';
export const REF_WHO_2006 = '按 WHO 2006 儿童生长标准';
export const REF_WHO_2007 = '按 WHO 2007 儿童生长参考';

/** Child weights outside this range (kg) are taken for typing slips: no grade from the references. */
const CHILD_WEIGHT = { min: 2, max: 250 } as const;

export const isSex = (v: unknown): v is Sex => v === '男' || v === '女';

/** A calendar date written YYYY-MM-DD (zero padding optional), or null when it is no real date. */
function readDate(v: unknown): { y: number; m: number; d: number } | null {
  if (typeof v !== 'string') return null;
  const match = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(v.trim());
  if (!match) return null;
  const y = Number(match[1]);
  const m = Number(match[2]);
  const d = Number(match[3]);
  if (m < 1 || m > 12 || d < 1) return null;
  const monthDays = new Date(Date.UTC(y, m, 0)).getUTCDate();
  return d <= monthDays ? { y, m, d } : null;
}

/**
 * Completed months from the birthday to the date, -1 when the birthday is later; null
 * when either is not a real date. A month is completed on the day of the month of the birth:
 * ageInMonthsAt("2018-01-07", "2026-01-07") → 96, and 95 on "2026-01-06".
 */
export function ageInMonthsAt(birthday: unknown, date: unknown): number | null {
  const b = readDate(birthday);
  const t = readDate(date);
  if (!b || !t) return null;
  const months = (t.y - b.y) * 12 + (t.m - b.m) - (t.d < b.d ? 1 : 0);
  return months < 0 ? -1 : months;
}

/**
 * The WHO L/M/S row of a completed month from 24 to 228: the 2006 standards (as measured
 * standing) up to 60 months, the 2007 reference from 61. Null outside.
 */
export function lmsAt(sex: Sex, months: number): LmsRow | null {
  if (!Number.isInteger(months) || months < 24 || months > 228) return null;
  const table = months <= 60 ? WHO_2006[sex] : WHO_2007[sex];
  return table.find((r) => r[0] === months) ?? null;
}

/** z = ((BMI / M)^L − 1) / (L · S). Boys at 96 months, BMI 15.7368 → 0. */
export function zScore(bmi: number, [, l, m, s]: LmsRow): number {
  return l === 0 ? Math.log(bmi / m) / s : ((bmi / m) ** l - 1) / (l * s);
}

/** The BMI at a z-score: M · (1 + L · S · z)^(1/L). */
export function bmiAtZ([, l, m, s]: LmsRow, z: number): number {
  return l === 0 ? m * Math.exp(s * z) : m * (1 + l * s * z) ** (1 / l);
}

/** z of the percentile curves drawn: P3, P15, P50, P85, P97. */
export const PERCENTILE_Z = [
  [3, -1.881],
  [15, -1.036],
  [50, 0],
  [85, 1.036],
  [97, 1.881],
] as const;

/** The standard normal distribution function (Abramowitz and Stegun 7.1.26, error below 1e-7). */
export function normalCdf(z: number): number {
  const x = Math.abs(z) / Math.SQRT2;
  const t = 1 / (1 + 0.3275911 * x);
  const poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  const erf = 1 - poly * Math.exp(-x * x);
  return z >= 0 ? (1 + erf) / 2 : (1 - erf) / 2;
}

/** The percentile of a z-score, 0–100. */
export const percentileOf = (z: number): number => 100 * normalCdf(z);

const THIN: ReadonlySet<ScreeningWord> = new Set(['中重度消瘦', '轻度消瘦', '消瘦', '偏瘦']);
const HEAVY: ReadonlySet<ScreeningWord> = new Set(['超重', '肥胖']);

/** The engine's grade of a word: the thin words "偏瘦", 超重 and 肥胖 "超重". */
export const gradeOfWord = (word: ScreeningWord): BodyType =>
  THIN.has(word) ? '偏瘦' : HEAVY.has(word) ? '超重' : '正常';

/** Cut-off in tenths: 16.4 → 164. */
const tenthsOf = (v: number): number => Math.round(v * 10);

/**
 * The screening of one record for a child, or null when the record has no BMI. The grade
 * comes from the child references when the child has a readable birthday, a sex of "男" or
 * "女", the record a readable date, the age at that date is from 2 up to (not including) 18
 * years and the weight is plausible; otherwise from the adult cut-offs, with a hint the
 * parent can act on where there is one.
 */
export function screenRecord(
  record: Pick<HealthEntry, 'date' | 'height' | 'weight'>,
  child: ChildFacts | null,
): Screening | null {
  const bmi = bmiOf(record.height, record.weight);
  if (!bmi) return null;
  const sex = isSex(child?.gender) ? child.gender : null;
  const adult = (hint: string | null, months: number | null = null): Screening => ({
    bmi,
    grade: bmi.grade,
    word: bmi.grade,
    reference: null,
    hint,
    months,
    z: null,
    sex,
  });
  if (!sex || !readDate(child?.birthday)) return adult(HINT_FILL_PROFILE);
  const months = ageInMonthsAt(child?.birthday, record.date);
  if (months === null) return adult(null);
  if (months < 0) return adult(HINT_FUTURE_BIRTHDAY);
  if (months < 24) return adult(HINT_UNDER_TWO, months);
  if (months >= 216) return adult(null, months);
  const weight = Number(record.weight);
  if (!(weight >= CHILD_WEIGHT.min && weight <= CHILD_WEIGHT.max)) return adult(null, months);

  const lms = lmsAt(sex, months);
  const z = lms ? zScore(bmi.value, lms) : null;
  const child6 = (word: ScreeningWord, reference: string): Screening => ({
    bmi,
    grade: gradeOfWord(word),
    word,
    reference,
    hint: null,
    months,
    z,
    sex,
  });

  if (months >= 72) {
    // Completed half-years: the row a is the group a ≤ age < a + 0.5.
    const group = Math.floor(months / 6) - 12;
    const col = sex === '男' ? 1 : 3;
    const over = WS_T_586[group]!;
    const thin = WS_T_456[Math.min(group, WS_T_456.length - 1)]!;
    const reached = (cut: number): boolean => !bmiBelow(bmi, tenthsOf(cut));
    if (reached(over[col + 1]!)) return child6('肥胖', REF_WS_T_586);
    if (reached(over[col]!)) return child6('超重', REF_WS_T_586);
    if (bmi.tenths <= BigInt(tenthsOf(thin[col]!))) return child6('中重度消瘦', REF_WS_T_456);
    if (bmi.tenths <= BigInt(tenthsOf(thin[col + 1]!))) return child6('轻度消瘦', REF_WS_T_456);
    return child6('正常', REF_WS_T_BOTH);
  }

  const reference = months <= 60 ? REF_WHO_2006 : REF_WHO_2007;
  if (z === null) return adult(null, months);
  // Children under school age are judged in standard deviations: below −2 消瘦, above +1 超重, above +2 肥胖.
  const word: ScreeningWord = z < -2 ? '消瘦' : z > 2 ? '肥胖' : z > 1 ? '超重' : '正常';
  return child6(word, reference);
}

/**
 * The body type of the latest record (by date) judged for the child; null when there is no
 * record or the latest one has no BMI (older records are not consulted).
 */
export function bodyTypeFor(records: readonly HealthEntry[], child: ChildFacts | null): BodyType | null {
  const latest = latestRecord(records);
  return latest ? (screenRecord(latest, child)?.grade ?? null) : null;
}
