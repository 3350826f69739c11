/**
 * Today's part of the day plan, and the one-tap reminder that turns a schedule row into an
 * alarm or removes that alarm again.
 */
import { html, render } from 'lit-html';
import { isoWeekday, todayKey } from '../core/dates';
import { rescheduleReminders, renderToday } from '../core/hooks';
import { categoryColor, categoryTextColor } from '../core/shell';
import { AppState } from '../core/state';
import { showToast } from '../core/toast';
import type { Alarm, RepeatKind, ScheduleRow } from '../core/types';
import { changeEditablePart } from '../core/workingCopy';

/** Whether a row with this `day` applies on ISO weekday `weekday` (Monday 1 … Sunday 7). */
export function rowAppliesOn(day: unknown, weekday: number): boolean {
  if (day === '工作日') return weekday <= 5;
  if (day === '节假日') return weekday >= 6;
  return true;
}

/** The repeat an alarm made from a row gets: 工作日 → weekday, 节假日 → weekend, else daily. */
export function repeatForDay(day: unknown): RepeatKind {
  if (day === '工作日') return 'weekday';
  if (day === '节假日') return 'weekend';
  return 'daily';
}

/** The part of a row's time before the first "-", trimmed: "19:30-20:30" → "19:30". */
export function rowStartTime(time: unknown): string {
  return String(time ?? '')
    .split('-')[0]!
    .trim();
}

/** An alarm (enabled or not, any repeat) at the row's start time or with the row's content. */
export function isReminderMatch(alarm: Alarm, row: ScheduleRow): boolean {
  return alarm.time === rowStartTime(row.time) || alarm.content === row.content;
}

export function drawSchedule(now: number = Date.now()): void {
  const weekday = isoWeekday(todayKey(now));
  const rows = AppState.schedule
    .map((row, index) => ({ row, index }))
    .filter(({ row }) => rowAppliesOn(row.day, weekday));
  const tag = document.getElementById('todayProgressTag');
  if (tag) tag.textContent = rows.length + ' 项';
  const box = document.getElementById('todaySchedule');
  if (!box) return;
  render(
    rows.map(({ row, index }) => {
      const color = categoryColor(row.type);
      const matched = AppState.alarms.some((a) => isReminderMatch(a, row));
      return html`<div class="schedule-row" style="border-left-color:${color}">
        <span class="schedule-time">${String(row.time ?? '')}</span>
        <span class="schedule-content">${row.emoji || '📌'} ${String(row.content ?? '')}</span>
        <span class="schedule-type" style="background:${color}22;color:${categoryTextColor(row.type)}"
          >${String(row.type ?? '')}</span
        >
        <button
          type="button"
          class="remind-btn${matched ? ' on' : ''}"
          data-remind=${index}
          title=${matched ? '已加入今日提醒' : '加入今日提醒'}
          aria-label=${matched ? '已加入今日提醒' : '加入今日提醒'}
        >
          ${matched ? '✓' : '🔔'}
        </button>
      </div>`;
    }),
    box,
  );
}

/**
 * The one-tap reminder of the row at `index` of the full schedule: removes the first alarm
 * matching the row, or adds one at the row's start time; in AppState and the settings working
 * copy alike. A row without a time does nothing.
 */
export function toggleRowReminder(index: number): void {
  const row = AppState.schedule[index];
  if (!row || rowStartTime(row.time) === '') return;
  const removing = AppState.alarms.some((a) => isReminderMatch(a, row));
  changeEditablePart('alarms', (alarms) => {
    if (removing) {
      const at = alarms.findIndex((a) => isReminderMatch(a, row));
      if (at >= 0) alarms.splice(at, 1);
    } else {
      alarms.push({
        time: rowStartTime(row.time),
        content: String(row.content ?? ''),
        enabled: true,
        repeat: repeatForDay(row.day),
      });
    }
  });
  rescheduleReminders();
  renderToday();
  showToast(removing ? '已移除该提醒' : '已加入今日提醒');
}
