/**
 * Short-term goals on the Today tab: the pinned goals as countdowns, and the list of all goals
 * with their pin and achievement buttons. A goal has no id: its identity is date + "||" + name,
 * which is also the key of its achievement record in `milestoneDone`.
 */
import { html, render } from 'lit-html';
import { daysBetween, todayKey } from '../core/dates';
import { AppState, savePart } from '../core/state';
import type { AchievementRecord, ShortTermGoal } from '../core/types';
import { changeEditablePart } from '../core/workingCopy';
import { isPlainObject } from '../core/guards';
import { ownValue, setOwn } from '../core/ownProps';

const goalText = (v: unknown): string => (v == null ? '' : String(v));

export function goalIdentity(goal: ShortTermGoal): string {
  return goalText(goal.date) + '||' + goalText(goal.name);
}

/** Splits at the first "||": "2026-08-25||A||B" → date "2026-08-25", name "A||B". */
export function splitIdentity(identity: string): { date: string; name: string } {
  const at = identity.indexOf('||');
  return at < 0 ? { date: identity, name: '' } : { date: identity.slice(0, at), name: identity.slice(at + 2) };
}

/** Reached: a record whose `done` is true, or (older data) the bare value true. */
export function isReached(record: unknown): boolean {
  return record === true || (isPlainObject(record) && record.done === true);
}

export function goalReached(goal: ShortTermGoal, milestoneDone: Record<string, AchievementRecord>): boolean {
  return isReached(ownValue(milestoneDone, goalIdentity(goal)));
}

/**
 * Calendar days from today to the goal's date; 0 on that day and after it; null for a goal
 * without a readable date (only possible in imported data).
 */
export function daysLeft(date: unknown, now: number = Date.now()): number | null {
  const n = daysBetween(todayKey(now), goalText(date));
  return Number.isNaN(n) ? null : Math.max(0, n);
}

/**
 * The list order: open goals, then reached ones; each group by date as text, equal dates in
 * list order. Goals without a date stand last in their group.
 */
export function orderedGoals(
  goals: readonly ShortTermGoal[],
  milestoneDone: Record<string, AchievementRecord>,
): Array<{ goal: ShortTermGoal; reached: boolean }> {
  const rows = goals.map((goal, index) => ({
    goal,
    index,
    reached: goalReached(goal, milestoneDone),
    date: goalText(goal.date),
  }));
  rows.sort((a, b) => {
    if (a.reached !== b.reached) return a.reached ? 1 : -1;
    if (a.date !== b.date) {
      if (a.date === '' || b.date === '') return a.date === '' ? 1 : -1;
      return a.date < b.date ? -1 : 1;
    }
    return a.index - b.index;
  });
  return rows.map(({ goal, reached }) => ({ goal, reached }));
}

function setText(id: string, text: string): void {
  const el = document.getElementById(id);
  if (el) el.textContent = text;
}

export function drawPinnedGoals(now: number = Date.now()): void {
  const pinned = AppState.shortTermMilestones.filter((g) => g.pinned === true);
  setText('pinGoalTag', pinned.length + ' 个');
  const box = document.getElementById('milestoneList');
  if (!box) return;
  if (pinned.length === 0) {
    render(html`<p class="today-empty">暂无置顶目标，在「短期目标」中置顶即可</p>`, box);
    return;
  }
  render(
    pinned.map((g) => {
      const days = daysLeft(g.date, now);
      return html`<div class="pin-goal">
        距离${goalText(g.name)}还有 <b class="pin-goal-days">${days ?? '—'}</b> 天
      </div>`;
    }),
    box,
  );
}

export function drawGoalList(): void {
  const goals = AppState.shortTermMilestones;
  setText('shortTermTag', goals.length + ' 个');
  const box = document.getElementById('milestoneCheckList');
  if (!box) return;
  render(
    orderedGoals(goals, AppState.milestoneDone).map(({ goal, reached }) => {
      const identity = goalIdentity(goal);
      const date = goalText(goal.date);
      return html`<div class="goal-row${reached ? ' reached' : ''}">
        <span class="goal-date">${date ? date.slice(-5) : '—'}</span>
        <span class="goal-name">${goalText(goal.name)}</span>
        ${
          goal.pinned === true
            ? html`<button type="button" class="goal-btn" data-unpin=${identity}>撤销</button>`
            : html`<button type="button" class="goal-btn" data-pin=${identity}>置顶</button>`
        }
        ${
          reached
            ? html`<button type="button" class="goal-btn goal-reached" data-milestone=${identity}>✅ 已达成</button>`
            : html`<button type="button" class="goal-btn goal-open" data-milestone=${identity}>达成</button>`
        }
      </div>`;
    }),
    box,
  );
}

/**
 * Pins or unpins the first goal with the identity's date and name, in AppState and in the
 * settings working copy; false (and nothing saved) when no goal matches.
 */
export function setPinned(identity: string, pinned: boolean): boolean {
  const { date, name } = splitIdentity(identity);
  const matches = (g: ShortTermGoal) => goalText(g.date) === date && goalText(g.name) === name;
  if (!AppState.shortTermMilestones.some(matches)) return false;
  changeEditablePart('shortTermMilestones', (list) => {
    const goal = list.find(matches);
    if (goal) goal.pinned = pinned;
  });
  return true;
}

/**
 * Marks the goal reached, or open again, stamping today's date. A legacy entry under the
 * date alone is removed first. The record is written even when no goal has this identity.
 */
export function toggleAchievement(identity: string, now: number = Date.now()): void {
  const map = AppState.milestoneDone;
  const { date } = splitIdentity(identity);
  if (Object.prototype.hasOwnProperty.call(map, date)) delete map[date];
  const reached = isReached(ownValue(map, identity));
  setOwn<AchievementRecord>(map, identity, { done: !reached, date: todayKey(now) });
  savePart('milestoneDone');
}
