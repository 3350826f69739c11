/**
 * The daily task check-in and the week card: ticking tasks off for today, each task's streak
 * and total, the week's completion rate, the per-day cells and the streak of check-in days.
 * Statistics are recomputed from AppState at every drawing and never stored.
 */
import { html, render } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { addDays, todayKey, weekdayName, weekRange, type DateKey } from '../core/dates';
import { AppState, savePart, savePartSoon } from '../core/state';
import type { Task, TaskCheck } from '../core/types';
import { isPlainObject } from '../core/guards';
import { ownValue, setOwn } from '../core/ownProps';

/** round(part × 100 ÷ whole), halves upward; 0 when the whole is 0. */
export function percent(part: number, whole: number): number {
  return whole > 0 ? Math.round((part * 100) / whole) : 0;
}

/** A day has a check-in when its map exists and holds any entry, whatever the values or ids. */
export function hasCheckIn(taskCheck: TaskCheck, day: DateKey): boolean {
  const map = ownValue(taskCheck, day);
  if (!isPlainObject(map)) return false;
  for (const _ in map) return true;
  return false;
}

export function isDone(taskCheck: TaskCheck, day: DateKey, taskId: string): boolean {
  const map = ownValue(taskCheck, day);
  return isPlainObject(map) && ownValue(map, taskId) === true;
}

/** Number of current tasks done on a day. */
export function doneCount(tasks: readonly Task[], taskCheck: TaskCheck, day: DateKey): number {
  const map = ownValue(taskCheck, day);
  if (!isPlainObject(map)) return 0;
  let n = 0;
  for (const t of tasks) if (ownValue(map, String(t.id)) === true) n++;
  return n;
}

const PAD2 = Array.from({ length: 32 }, (_, i) => String(i).padStart(2, '0'));

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/**
 * Walks back from the local day of `now` one calendar day per step, handing out date keys.
 * It counts on the calendar alone (no clock times), so a 23- or 25-hour day around a
 * daylight-saving change is one step like any other: from 2027-01-01 the next key is
 * 2026-12-31, from 2024-03-01 it is 2024-02-29.
 */
export class DayWalker {
  private y: number;
  private m: number;
  private d: number;
  private yText: string;

  constructor(now: Date | number) {
    const t = new Date(now);
    this.y = t.getFullYear();
    this.m = t.getMonth() + 1;
    this.d = t.getDate();
    this.yText = String(this.y).padStart(4, '0');
  }

  key(): DateKey {
    return this.yText + '-' + PAD2[this.m] + '-' + PAD2[this.d];
  }

  back(): void {
    if (--this.d > 0) return;
    if (--this.m === 0) {
      this.m = 12;
      this.y--;
      this.yText = String(this.y).padStart(4, '0');
    }
    this.d = daysInMonth(this.y, this.m);
  }
}

/** The day map of a date key when it is a map. */
function dayMap(taskCheck: TaskCheck, day: DateKey): Record<string, unknown> | null {
  const map = ownValue(taskCheck, day);
  return isPlainObject(map) ? map : null;
}

/**
 * Days in a row with a check-in, ending today when today has one, otherwise yesterday.
 * With check-ins on the 1st and 2nd of a month and none on the 3rd, the streak on the 3rd is 2.
 */
export function checkInStreak(taskCheck: TaskCheck, now: Date | number = Date.now()): number {
  const walk = new DayWalker(now);
  if (!hasCheckIn(taskCheck, walk.key())) walk.back();
  let count = 0;
  while (hasCheckIn(taskCheck, walk.key())) {
    count++;
    walk.back();
  }
  return count;
}

/**
 * Each task's streak: days in a row on which it was done, ending today when it is done today,
 * otherwise yesterday. All tasks are walked back together, one calendar day per step, so a
 * ten-year streak costs one pass over ten years, not one per task.
 */
export function taskStreaks(tasks: readonly Task[], taskCheck: TaskCheck, now: Date | number = Date.now()): number[] {
  const walk = new DayWalker(now);
  const ids = tasks.map((t) => String(t.id));
  const streaks = ids.map(() => 0);
  const today = dayMap(taskCheck, walk.key());
  // Tasks still counting; one not done today starts at yesterday.
  let open = ids.map((_, k) => k);
  for (const k of open) if (today?.[ids[k]!] === true) streaks[k] = 1;
  walk.back();
  while (open.length > 0) {
    const map = dayMap(taskCheck, walk.key());
    const still: number[] = [];
    // A map's inherited members are functions, never true, so a plain lookup is safe here.
    if (map) {
      for (const k of open) {
        if (map[ids[k]!] === true) {
          streaks[k]!++;
          still.push(k);
        }
      }
    }
    open = still;
    walk.back();
  }
  return streaks;
}

/** Each task's total: the number of days, any date, on which it was done. */
export function taskTotals(tasks: readonly Task[], taskCheck: TaskCheck): number[] {
  const ids = tasks.map((t) => String(t.id));
  const totals = ids.map(() => 0);
  for (const day in taskCheck) {
    const map = ownValue(taskCheck, day);
    if (!isPlainObject(map)) continue;
    for (let k = 0; k < ids.length; k++) if (map[ids[k]!] === true) totals[k]!++;
  }
  return totals;
}

export interface WeekDay {
  key: DateKey;
  total: number;
  done: number;
  percent: number;
  checkedIn: boolean;
  future: boolean;
  today: boolean;
}

export interface WeekStats {
  days: WeekDay[];
  total: number;
  done: number;
  rate: number;
  checkInDays: number;
}

/**
 * The current week, Monday to Sunday, counted over the current task list. Future days count
 * in the total; a check-in stored for a future day counts as a check-in day.
 * Six tasks, on a Wednesday, 4 done on Monday and 6 on Tuesday: 10 of 42, rate 24, 2 days.
 */
export function weekStats(tasks: readonly Task[], taskCheck: TaskCheck, now: Date | number = Date.now()): WeekStats {
  const today = todayKey(now);
  const { monday } = weekRange(now);
  const days: WeekDay[] = [];
  for (let i = 0; i < 7; i++) {
    const key = addDays(monday, i);
    const done = doneCount(tasks, taskCheck, key);
    days.push({
      key,
      total: tasks.length,
      done,
      percent: percent(done, tasks.length),
      checkedIn: hasCheckIn(taskCheck, key),
      future: key > today,
      today: key === today,
    });
  }
  const total = days.reduce((s, d) => s + d.total, 0);
  const done = days.reduce((s, d) => s + d.done, 0);
  return { days, total, done, rate: percent(done, total), checkInDays: days.filter((d) => d.checkedIn).length };
}

/** Colour of a rate: green from 80, the theme's accent from 60, red below. */
export function rateColor(rate: number): string {
  if (rate >= 80) return '#10b981';
  if (rate >= 60) return 'var(--accent)';
  return '#ef4444';
}

const WEEK_LABELS = ['一', '二', '三', '四', '五', '六', '日'];

/** "8.5" for 2026-08-05: month and day without zero padding. */
function shortDate(key: DateKey): string {
  const [, m, d] = key.split('-');
  return `${Number(m)}.${Number(d)}`;
}

const byId = (id: string) => document.getElementById(id);

function setText(id: string, text: string | number): void {
  const el = byId(id);
  if (el) el.textContent = String(text);
}

/** The counter "今日已打卡 n / m 项". */
export function drawCounter(now: number = Date.now()): void {
  const today = todayKey(now);
  setText('todayCount', doneCount(AppState.tasks, AppState.taskCheck, today));
  setText('todayTotal', AppState.tasks.length);
}

export function drawWeekCard(now: number = Date.now()): void {
  const week = weekStats(AppState.tasks, AppState.taskCheck, now);
  const streak = checkInStreak(AppState.taskCheck, now);
  const bar = byId('weekBar');
  if (bar) {
    bar.style.width = week.rate + '%';
    bar.style.background = rateColor(week.rate);
  }
  setText('weekStat', `本周完成 ${week.done}/${week.total} 项 · ${week.checkInDays} 天有打卡`);
  setText('weekRate', week.rate + '%');
  setText('streakCount', streak);
  setText('streakHint', streak === 0 ? '（今天还没打卡哦）' : '');
  const box = byId('weekDays');
  if (!box) return;
  render(
    week.days.map((d, i) => {
      const kind = d.future ? 'future' : d.checkedIn ? 'checked' : 'missed';
      const width = kind === 'checked' ? d.percent : 0;
      const value = kind === 'future' ? '—' : kind === 'checked' ? d.percent + '%' : '未打卡';
      return html`<div class="week-cell ${kind}${d.today ? ' today' : ''}" data-day=${d.key}>
        <span class="week-cell-day">${WEEK_LABELS[i]}</span>
        <span class="week-cell-date">${shortDate(d.key)}</span>
        <span class="week-cell-track"
          ><span class="week-cell-bar" style="width:${width}%;background:${rateColor(d.percent)}"></span
        ></span>
        <span class="week-cell-value">${value}</span>
      </div>`;
    }),
    box,
  );
}

/** The task list with its date tag, then the week card and the counter. */
export function drawTaskList(now: number = Date.now()): void {
  const today = todayKey(now);
  setText('checkDateTag', `${today} ${weekdayName(now)}`);
  const list = byId('taskList');
  if (list) {
    const tasks = AppState.tasks;
    const streaks = taskStreaks(tasks, AppState.taskCheck, now);
    const totals = taskTotals(tasks, AppState.taskCheck);
    render(
      tasks.map((t, k) => {
        const done = isDone(AppState.taskCheck, today, String(t.id));
        // live(): a tick changes the row and box directly, so compare with the page, not the last drawing.
        return html`<label class=${live(done ? 'task-row done' : 'task-row')}>
          <input type="checkbox" class="task-box" data-task=${String(t.id)} .checked=${live(done)} />
          <span class="task-emoji">${t.emoji || '✅'}</span>
          <span class="task-text"
            ><span class="task-name">${t.name}</span><span class="task-target">目标：${t.target ?? ''}</span></span
          >
          <span class="task-stats">🔥连续 ${streaks[k]} 天 · 累计 ${totals[k]} 次</span>
        </label>`;
      }),
      list,
    );
  }
  drawWeekCard(now);
  drawCounter(now);
}

/**
 * A tick: today's entry for the task becomes the box's new state and the whole check-in map is
 * saved once the change is painted. The row's own streak text waits for the next drawing of the list.
 */
export function tick(box: HTMLInputElement, now: number = Date.now()): void {
  const id = box.dataset.task;
  if (id === undefined) return;
  const today = todayKey(now);
  let map = ownValue(AppState.taskCheck, today);
  if (!isPlainObject(map)) {
    map = {};
    setOwn(AppState.taskCheck, today, map);
  }
  setOwn(map, id, box.checked);
  savePartSoon('taskCheck');
  box.closest('.task-row')?.classList.toggle('done', box.checked);
  drawWeekCard(now);
  drawCounter(now);
}

/** "重置今日": today's whole map goes, without confirmation; the list is drawn again. */
export function resetToday(now: number = Date.now()): void {
  const today = todayKey(now);
  if (Object.prototype.hasOwnProperty.call(AppState.taskCheck, today)) delete AppState.taskCheck[today];
  savePart('taskCheck');
  drawTaskList(now);
}
