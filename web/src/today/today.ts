/**
 * The Today tab: pinned goals, today's schedule, today's alarms, the task check-in with its
 * week card, and the short-term goals. Installed once at start-up; drawn whole from AppState
 * at every "renderToday" moment.
 */
import { createClickDispatcher } from '../core/clicks';
import { renderToday, subscribe } from '../core/hooks';
import { TABS } from '../core/shell';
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

/** The tab's one click dispatcher: tick box, reset, reminder button, pin, unpin, achievement. */
const clicks = createClickDispatcher(TABS.today, ['tick', 'resetToday', 'remind', 'pin', 'unpin', 'milestone']);

function registerClickTargets(): void {
  clicks.on('tick', 'input[data-task]', (box) => tick(box as HTMLInputElement));
  clicks.on('resetToday', '#resetTodayBtn', () => resetToday());
  clicks.on('remind', '[data-remind]', (el) => toggleRowReminder(Number(el.dataset.remind)));
  clicks.on('pin', '[data-pin]', (el) => {
    if (setPinned(el.dataset.pin ?? '', true)) renderToday();
  });
  clicks.on('unpin', '[data-unpin]', (el) => {
    if (setPinned(el.dataset.unpin ?? '', false)) renderToday();
  });
  clicks.on('milestone', '[data-milestone]', (el) => {
    toggleAchievement(el.dataset.milestone ?? '');
    renderToday();
  });
}

let installed = false;

/** Start-up: the tab's handlers and its two moments. */
export function installToday(): void {
  if (installed) return;
  installed = true;
  subscribe('renderToday', () => drawToday());
  subscribe('rescheduleReminders', () => void rescheduleRemindersNow());
  registerClickTargets();
  clicks.install();
}
