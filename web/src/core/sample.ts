import { addDays, daysAgo, isoWeekday, todayKey } from './dates';
import { afterBulkReplacement, clearEverything } from './bulk';
import { isPlainObject } from './guards';
import { KEY_COMPANION_HISTORY } from './keys';
import { AppState, savePart } from './state';
import { loadValue, saveValue } from './storage';
import type { CompanionHistoryRecord, GeneralPlan, ReadingPlan } from './types';

const FALLBACK_LOG_START = '2026-08-01';

const FINISHED_BOOKS: ReadingPlan[] = [
  {
    id: 'book3',
    name: '米小圈上学记',
    mode: 'pages',
    daily: 10,
    total: 180,
    startDate: '2025-09-01',
    finishDate: '2025-11-20',
  },
  {
    id: 'book4',
    name: '十万个为什么',
    mode: 'chapters',
    daily: 1,
    total: 30,
    startDate: '2025-11-25',
    finishDate: '2026-01-15',
  },
  {
    id: 'book5',
    name: '小猪唏哩呼噜',
    mode: 'pages',
    daily: 12,
    total: 160,
    startDate: '2026-01-20',
    finishDate: '2026-03-30',
  },
  {
    id: 'book6',
    name: '窗边的小豆豆',
    mode: 'pages',
    daily: 10,
    total: 220,
    startDate: '2026-04-05',
    finishDate: '2026-06-25',
  },
  {
    id: 'book7',
    name: '了不起的狐狸爸爸',
    mode: 'chapters',
    daily: 2,
    total: 24,
    startDate: '2026-06-28',
    finishDate: '2026-08-10',
  },
];

const FINISHED_PLANS: GeneralPlan[] = [
  { id: 'pln2', name: '每天口算一页', unit: '页', total: 60, startDate: '2025-09-01', finishDate: '2025-10-30' },
  { id: 'pln3', name: '练字打卡', unit: '页', total: 90, startDate: '2025-10-05', finishDate: '2025-12-29' },
  { id: 'pln4', name: '英语单词背诵', unit: '个', total: 300, startDate: '2026-01-01', finishDate: '2026-03-31' },
  { id: 'pln5', name: '睡前阅读', unit: '天', total: 100, startDate: '2026-02-01', finishDate: '2026-05-11' },
  { id: 'pln6', name: '周末户外运动', unit: '次', total: 40, startDate: '2026-03-01', finishDate: '2026-07-09' },
];

/** [days ago, name, total, distract, score] of the sample companion runs, oldest first. */
const SAMPLE_COMPANION: Array<[number, string, number, number, number]> = [
  [380, '妈妈', 3, 1, 88],
  [300, '爸爸', 2, 0, 92],
  [220, '爷爷', 4, 2, 80],
  [140, '奶奶', 3, 1, 90],
  [70, '自己', 2, 0, 95],
  [40, '妈妈', 4, 1, 91],
  [18, '爸爸', 3, 2, 85],
  [1, '奶奶', 5, 0, 93],
];

/** [days ago, height cm, weight kg] of the sample growth records. */
const SAMPLE_HEALTH: Array<[number, number, number]> = [
  [380, 116.5, 20.1],
  [300, 118.2, 21],
  [220, 119.8, 21.8],
  [140, 121, 22.6],
  [70, 122.4, 23.3],
  [1, 123.8, 24.1],
];

/** Breakfast and main-meal dish of each day, Monday first. */
const SAMPLE_WEEK: Array<[string, string]> = [
  ['hg008', 'hg013'],
  ['hg066', 'hg021'],
  ['hg057', 'hg035'],
  ['hg052', 'hg011'],
  ['hg061', 'hg101'],
  ['hg040', 'hg104'],
  ['hg083', 'hg089'],
];

const SAMPLE_RATINGS = { hg005: 5, hg008: 4, hg011: 5, hg013: 3, hg021: 4 };

/** A week record of the weekly menu: day index → meal key → recipe ids. */
function sampleWeekRecord(): Record<string, { breakfast: string[]; dinner: string[] }> {
  const week: Record<string, { breakfast: string[]; dinner: string[] }> = {};
  SAMPLE_WEEK.forEach(([b, d], i) => (week[i] = { breakfast: [b], dinner: [d] }));
  return week;
}

/** Adds the sample history to the current AppState and saves what it changed. */
export function buildSampleData(now: number = Date.now()): void {
  const D = (n: number) => daysAgo(n, now);

  const firstGoal = AppState.shortTermMilestones[0];
  if (firstGoal) firstGoal.pinned = true;

  const profile = AppState.profile ?? (AppState.profile = {});
  profile.name ||= '苗苗';
  profile.birthday ||= '2018-01-07';
  profile.stage ||= '2026暑假二升三';
  profile.startDate ||= D(400);
  savePart('profile');

  for (const [bookId, amount] of [
    ['book1', 10],
    ['book2', 2],
  ] as const) {
    const start = AppState.readingPlans.find((p) => p.id === bookId)?.startDate || FALLBACK_LOG_START;
    for (let i = 0; i < 5; i++) AppState.reading.push({ bookId, date: addDays(start, i), amount });
  }
  for (const book of FINISHED_BOOKS) {
    if (!AppState.readingPlans.some((p) => p.id === book.id)) AppState.readingPlans.push({ ...book });
  }

  let jump = AppState.plans.find((p) => p.id === 'pln1');
  if (!jump) {
    jump = { id: 'pln1', name: '每日跳绳', unit: '个', total: 2000, startDate: D(10) };
    AppState.plans.push(jump);
  }
  const logStart = jump.startDate || D(10);
  for (let i = 0; i < 5; i++) AppState.planLogs.push({ planId: 'pln1', date: addDays(logStart, i), amount: 100 });
  for (const plan of FINISHED_PLANS) {
    if (!AppState.plans.some((p) => p.id === plan.id)) AppState.plans.push({ ...plan });
  }

  const readMissed = new Set([D(83), D(57), D(29)]);
  for (let n = 90; n >= 1; n--) {
    const day = D(n);
    const entry = (AppState.taskCheck[day] ??= {});
    entry.hw = entry.math = entry.read = entry.write = true;
    const wd = isoWeekday(day);
    if (wd !== 1 && wd !== 3) entry.sport = true;
    if (readMissed.has(day)) entry.read = false;
  }

  const diet = AppState.recipe;
  if (!Array.isArray(diet.health)) diet.health = [];
  for (const [n, height, weight] of SAMPLE_HEALTH) diet.health.push({ date: D(n), height, weight });
  if (!isPlainObject(diet.weeks)) diet.weeks = {};
  diet.weeks['0'] = sampleWeekRecord();
  if (!isPlainObject(diet.mealRatings)) diet.mealRatings = {};
  diet.mealRatings[todayKey(now)] = { ...SAMPLE_RATINGS };

  for (const goal of AppState.shortTermMilestones) {
    const identity = goal.date + '||' + goal.name;
    if (!(identity in AppState.milestoneDone)) AppState.milestoneDone[identity] = { done: true, date: goal.date };
  }

  const stored = loadValue<unknown>(KEY_COMPANION_HISTORY, []);
  const history = (Array.isArray(stored) ? stored : []) as CompanionHistoryRecord[];
  for (const [n, name, total, distract, score] of SAMPLE_COMPANION) {
    history.push({ date: D(n), name, total, distract, score, start: '19:30', end: '19:50', note: '' });
  }
  saveValue(KEY_COMPANION_HISTORY, history);

  for (const part of [
    'reading',
    'planLogs',
    'taskCheck',
    'recipe',
    'milestoneDone',
    'shortTermMilestones',
    'plans',
    'readingPlans',
  ] as const) {
    savePart(part);
  }
}

/** Replaces all user data by the default lists plus the sample history. */
export function resetToSample(now: number = Date.now()): void {
  clearEverything(true);
  buildSampleData(now);
  afterBulkReplacement();
}

/** Replaces all user data by empty data. */
export function resetToBlank(): void {
  clearEverything(false);
  afterBulkReplacement();
}
