/**
 * The Today tab: pinned goals, today's schedule, today's alarms, the task check-in with its
 * week card, and the short-term goals. Installed once at start-up; drawn whole from AppState
 * at every "renderToday" moment.
 */
import { renderToday, subscribe } from '../core/hooks';
import { currentTab } from '../core/shell';
import { drawTodayAlarms } from './alarms';
import { drawTaskList, resetToday, tick } from './checkin';
import { drawGoalList, drawPinnedGoals, setPinned, toggleAchievement } from './goals';
import { rescheduleRemindersNow } from './reminders';
import { drawSchedule, toggleRowReminder } from './schedule';
import './today.css';

/** Draws the whole tab, every card from the same moment. */
export function drawToday(now: number = Date.now()): void {
  drawSchedule(now);
  drawTaskList(now);
  drawPinnedGoals(now);
  drawTodayAlarms(now);
  drawGoalList();
}

/**
 * The tab's one click dispatcher; acts only while the tab is shown and handles a click by the
 * first matching target: tick box, reset, reminder button, pin, unpin, achievement.
 */
function onClick(ev: Event): void {
  if (currentTab() !== 'today') return;
  const target = ev.target as Element | null;
  if (!target?.closest) return;
  const box = target.closest<HTMLInputElement>('input[data-task]');
  if (box) return tick(box);
  if (target.closest('#resetTodayBtn')) return resetToday();
  const remind = target.closest<HTMLElement>('[data-remind]');
  if (remind) return toggleRowReminder(Number(remind.dataset.remind));
  const pin = target.closest<HTMLElement>('[data-pin]');
  if (pin) {
    if (setPinned(pin.dataset.pin ?? '', true)) renderToday();
    return;
  }
  const unpin = target.closest<HTMLElement>('[data-unpin]');
  if (unpin) {
    if (setPinned(unpin.dataset.unpin ?? '', false)) renderToday();
    return;
  }
  const milestone = target.closest<HTMLElement>('[data-milestone]');
  if (milestone) {
    toggleAchievement(milestone.dataset.milestone ?? '');
    renderToday();
  }
}

let installed = false;

/** Start-up: the tab's handlers and its two moments. */
export function installToday(): void {
  if (installed) return;
  installed = true;
  subscribe('renderToday', () => drawToday());
  subscribe('rescheduleReminders', () => void rescheduleRemindersNow());
  document.getElementById('tab-today')?.addEventListener('click', onClick);
}
