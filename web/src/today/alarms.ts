/**
 * Alarms as the Today tab sees them: which are active on a day, today's list with what has
 * passed, what is due now and how long until the next one.
 */
import { html, render } from 'lit-html';
import { isoWeekday, timeText, todayKey } from '../core/dates';
import { AppState } from '../core/state';
import { oneOf } from '../core/guards';
import { REPEAT_KINDS, type Alarm } from '../core/types';

/** Repeat kinds an alarm made by the app can have; anything else behaves like "daily". */
export const isRepeatKind = oneOf(REPEAT_KINDS);

/**
 * Whether an alarm is active on a day with ISO weekday `weekday` (Monday 1 … Sunday 7):
 * enabled (anything but false), and "weekday" only Monday to Friday, "weekend" only Saturday
 * and Sunday; "once", "daily" and unknown kinds every day.
 */
export function isActiveOn(alarm: Alarm, weekday: number): boolean {
  if (alarm.enabled === false) return false;
  if (alarm.repeat === 'weekday') return weekday <= 5;
  if (alarm.repeat === 'weekend') return weekday >= 6;
  return true;
}

/** The alarms active on the local day of `now`, in list order. */
export function alarmsActiveToday(alarms: readonly Alarm[], now: number = Date.now()): Alarm[] {
  const weekday = isoWeekday(todayKey(now));
  return alarms.filter((a) => a != null && isActiveOn(a, weekday));
}

/**
 * Hours and minutes of a time of day such as "07:30" or "7:5", or null when the text does not
 * read as a time of day (free text from a schedule row, "25:00").
 */
export function parseTimeOfDay(text: unknown): { hour: number; minute: number } | null {
  const m = /^\s*(\d{1,2})\s*:\s*(\d{1,2})\s*$/.exec(String(text ?? ''));
  if (!m) return null;
  const hour = Number(m[1]);
  const minute = Number(m[2]);
  return hour < 24 && minute < 60 ? { hour, minute } : null;
}

export type AlarmState = 'passed' | 'now' | 'later';

export interface TodayAlarms {
  lines: Array<{ alarm: Alarm; state: AlarmState }>;
  next: { content: string; minutes: number } | null;
}

/**
 * Today's alarms sorted by time as text (equal times in list order), each marked passed, now
 * or later against the time of day `now`. The next alarm is the first later one whose time
 * reads as a time of day; with 07:30 and 21:00 at 09:15 it is the 21:00 one, 705 minutes on.
 */
export function todayAlarms(alarms: readonly Alarm[], now: number = Date.now()): TodayAlarms {
  const nowText = timeText(now);
  const sorted = alarmsActiveToday(alarms, now)
    .map((alarm, index) => ({ alarm, index, time: String(alarm.time ?? '') }))
    .sort((a, b) => (a.time < b.time ? -1 : a.time > b.time ? 1 : a.index - b.index));
  const lines = sorted.map(({ alarm, time }) => ({
    alarm,
    state: (time < nowText ? 'passed' : time === nowText ? 'now' : 'later') as AlarmState,
  }));
  const nowTime = parseTimeOfDay(nowText)!;
  let next: TodayAlarms['next'] = null;
  for (const { alarm, time } of sorted) {
    if (time <= nowText) continue;
    const t = parseTimeOfDay(time);
    if (!t) continue;
    next = {
      content: String(alarm.content ?? ''),
      minutes: t.hour * 60 + t.minute - (nowTime.hour * 60 + nowTime.minute),
    };
    break;
  }
  return { lines, next };
}

export function drawTodayAlarms(now: number = Date.now()): void {
  const { lines, next } = todayAlarms(AppState.alarms, now);
  const tag = document.getElementById('todayAlarmTag');
  if (tag) tag.textContent = lines.length + ' 项';
  const box = document.getElementById('todayAlarms');
  if (!box) return;
  if (lines.length === 0) {
    render(html`<p class="today-empty">今天没有启用的提醒</p>`, box);
    return;
  }
  render(
    html`<ul class="alarm-list">
        ${lines.map(
          ({ alarm, state }) =>
            html`<li class="alarm-line ${state}">
              <span class="alarm-time">${String(alarm.time ?? '')}</span>
              <span class="alarm-content">${String(alarm.content ?? '')}</span>
              ${
                state === 'passed'
                  ? html`<span class="alarm-state" role="img" aria-label="已过">✓</span>`
                  : state === 'now'
                    ? html`<span class="alarm-state">现在</span>`
                    : null
              }
            </li>`,
        )}
      </ul>
      ${
        next
          ? html`<p class="alarm-next">
              🔔 距离下一次提醒：<span class="alarm-next-content">${next.content}</span> 还有 ${next.minutes} 分钟
            </p>`
          : null
      }`,
    box,
  );
}
