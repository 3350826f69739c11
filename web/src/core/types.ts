/** Record shapes of the user data held in AppState and stored one part per key. */

export interface ScheduleRow {
  time: string;
  content: string;
  emoji: string;
  type: string;
  day?: string;
}

export interface Task {
  id: string;
  name: string;
  target: string;
  emoji: string;
}

export const REPEAT_KINDS = ['daily', 'weekday', 'weekend', 'once'] as const;
export type RepeatKind = (typeof REPEAT_KINDS)[number];

export interface Alarm {
  time: string;
  content: string;
  enabled: boolean;
  /** One of REPEAT_KINDS for alarms made by the app; kept as read otherwise. */
  repeat: string;
}

/** date key → task id → done (false: ticked and unticked again). */
export type TaskCheck = Record<string, Record<string, boolean>>;

export interface ShortTermGoal {
  date: string;
  name: string;
  pinned?: boolean;
}

/** Value of `milestoneDone`; older versions stored a bare boolean. */
export type AchievementRecord = { done: boolean; date: string } | boolean;

export interface ReadingPlan {
  id: string;
  name: string;
  mode: string;
  daily?: number | string;
  total?: number | string;
  startDate?: string;
  finishDate?: string;
}

export interface ReadingLogEntry {
  bookId: string;
  date: string;
  amount: number | string;
}

export interface GeneralPlan {
  id: string;
  name: string;
  unit: string;
  daily?: number | string;
  total?: number | string;
  startDate?: string;
  finishDate?: string;
}

export interface PlanLogEntry {
  planId: string;
  date: string;
  amount: number | string;
}

export interface Profile {
  name?: string;
  gender?: string;
  birthday?: string;
  stage?: string;
  startDate?: string;
}

export interface HealthRecord {
  date: string;
  height: number;
  weight: number;
  [extra: string]: unknown;
}

export interface DietRecord {
  health: HealthRecord[];
  stage: string;
  weeks: Record<string, unknown>;
  weekOffset: number;
  mealRatings: Record<string, Record<string, number>>;
  [extra: string]: unknown;
}

/** The companion's current run; its members belong to the companion feature. */
export type CompanionRecord = Record<string, unknown>;

export interface CompanionHistoryRecord {
  date: string;
  name: string;
  total: number;
  distract: number;
  score: number;
  start: string;
  end: string;
  note: string;
  [extra: string]: unknown;
}

export interface MineRecord {
  anonId: string;
  firstUseDate: number;
  profile?: unknown;
  [extra: string]: unknown;
}

export interface AppStateShape {
  schedule: ScheduleRow[];
  tasks: Task[];
  alarms: Alarm[];
  taskCheck: TaskCheck;
  reading: ReadingLogEntry[];
  milestoneDone: Record<string, AchievementRecord>;
  shortTermMilestones: ShortTermGoal[];
  readingPlans: ReadingPlan[];
  plans: GeneralPlan[];
  planLogs: PlanLogEntry[];
  profile: Profile | null;
  companion: CompanionRecord | null;
  recipe: DietRecord;
  mine: MineRecord;
}

export type PartName = keyof AppStateShape;
