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

/** The growth stages of the diet record, youngest first. */
export const STAGE_KEYS = ['3-6', '6-12', '12-15', '15-18'] as const;
export type StageKey = (typeof STAGE_KEYS)[number];

/** One height and weight record; the figures are kept as stored (numbers, or text from old files). */
export interface HealthEntry {
  date: string;
  height: unknown;
  weight: unknown;
}

/** One day of a week menu: recipe ids per meal, in display order. */
export interface DaySlots {
  breakfast: string[];
  dinner: string[];
}

/** A week menu: members "0" (Monday) to "6" (Sunday). */
export type WeekRecord = Record<string, DaySlots>;

/**
 * The diet record (AppState `recipe`): growth records, the chosen stage, one menu per week
 * offset, the week offset shown and the child's ratings by day (date key → recipe id → stars).
 * The diet tab puts unusable members back to their defaults before it reads them (`diet()`).
 */
export interface DietRecord {
  health: HealthEntry[];
  stage: StageKey;
  weeks: Record<string, WeekRecord>;
  weekOffset: number;
  mealRatings: Record<string, Record<string, number>>;
  /** Ticked shopping-list items per week offset (the diet tab's); other readers ignore it. */
  shopTicks?: Record<string, unknown>;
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
  /** The family's own title and logo: `{title, logo}` or null. */
  profile?: unknown;
  /** Account user name; absent or empty when signed out. */
  username?: string;
  numId?: string | null;
  inviteCode?: string | null;
  /** Account creation time (ms). */
  createdAt?: number;
  wxBound?: boolean;
  dyBound?: boolean;
  /** WeChat sign-in was used on this device / turned off by unbinding or signing out. */
  wxEverLogin?: boolean;
  wxOptOut?: boolean;
  wxNick?: string;
  dyNick?: string;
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
