/**
 * The companion tab ("学伴"): choosing a companion, the focus plan, the countdown through focus
 * and break phases, ending with a record card and a share card. Loaded when the tab is first
 * opened; `openCompanionTab` then draws it whenever it is shown.
 *
 * The countdown measures time from the clock: a hidden or minimised window gets its timers
 * slowed down (to once a minute after a while), so each tick takes off the whole seconds that
 * really passed since the last one and crosses any phase ends on the way.
 */
import { html, render } from 'lit-html';
import './companion.css';
import { createClickDispatcher } from '../core/clicks';
import { subscribe } from '../core/hooks';
import { currentTab, TABS } from '../core/shell';
import { AppState, savePart } from '../core/state';
import { pomodoroTips, shareWatermark } from '../texts/texts';
import { recordLines, shareText, stateLine } from './card';
import { historyTotals, midnightOf, readHistory, saveHistoryRecord } from './history';
import { shareRun } from './share';
import {
  advance,
  clampCount,
  clockText,
  DEFAULT_SCORE,
  doneTotal,
  FOCUS_SECONDS,
  ownRun,
  phaseLength,
  phaseLine,
  plannedTotal,
  POMODORO_MINUTES,
  progressLines,
  runState,
  runView,
  starsText,
  type CompanionRun,
} from './run';

const $ = <T extends HTMLElement = HTMLElement>(id: string): T | null => document.getElementById(id) as T | null;

// ---- the companion being chosen ----------------------------------------------------------

/** The role, icon and name chosen on the companion card (kept until a bulk replacement). */
const pending: { role: string | null; icon: string; name: string } = { role: null, icon: '🧸', name: '' };

function storedRun(): CompanionRun | null {
  return runView(AppState.companion);
}

/** The stored record, made if there is none yet, with its members in shape. */
function ensureRecord(): CompanionRun {
  if (!AppState.companion) {
    AppState.companion = {
      role: pending.role,
      icon: pending.icon || '🧸',
      name: pending.name,
      plan: [],
      distract: 0,
      end: null,
      score: null,
      bookNote: '',
    };
  }
  return ownRun(AppState.companion);
}

/** Writes the chosen companion into the record (making one when needed), saves and draws. */
function applyCompanion(): void {
  if (!pending.name) return;
  const run = ensureRecord();
  run.role = pending.role;
  run.icon = pending.icon || '🧸';
  run.name = pending.name;
  savePart('companion');
  renderCompanion();
}

/** Reads the custom name field: a name takes the 🧸 icon, an empty field keeps the last name with ✏️. */
function readCustomName(): void {
  const text = ($<HTMLInputElement>('customName')?.value ?? '').trim();
  if (text) {
    pending.name = text;
    pending.icon = '🧸';
    const preview = $('customPreview');
    if (preview) preview.textContent = '🧸';
  } else {
    pending.icon = '✏️';
  }
}

function chooseRole(btn: HTMLElement): void {
  pending.role = btn.dataset.role ?? null;
  pending.icon = btn.dataset.icon ?? '🧸';
  const custom = pending.role === '自定义';
  const wrap = $('customWrap');
  if (wrap) wrap.hidden = !custom;
  if (custom) readCustomName();
  else pending.name = pending.role ?? '';
  drawRoleButtons();
  applyCompanion();
}

function drawRoleButtons(): void {
  for (const b of document.querySelectorAll<HTMLElement>('#roleGrid .role-btn')) {
    const on = b.dataset.role === pending.role;
    b.classList.toggle('selected', on);
    b.setAttribute('aria-pressed', String(on));
  }
}

/** Takes the pending companion from the stored record (start-up, and after a replacement). */
function restorePending(): void {
  const run = storedRun();
  pending.role = null;
  pending.icon = '🧸';
  pending.name = '';
  const nameField = $<HTMLInputElement>('customName');
  if (run && run.name) {
    pending.role = run.role;
    pending.icon = run.icon || '🧸';
    pending.name = run.name;
    if (run.role === '自定义' && nameField) nameField.value = run.name;
  } else if (nameField) {
    nameField.value = '';
  }
  const wrap = $('customWrap');
  if (wrap) wrap.hidden = pending.role !== '自定义';
  drawRoleButtons();
}

// ---- the plan ------------------------------------------------------------------------------

function addPlanItem(): void {
  const choice = $<HTMLSelectElement>('planSubject')?.value ?? '数学';
  const custom = ($<HTMLInputElement>('planSubjectCustom')?.value ?? '').trim();
  const subject = choice === '其他' ? custom || '其他' : choice;
  const count = clampCount($<HTMLInputElement>('planCount')?.value ?? '');
  const run = ensureRecord();
  run.plan.push({ subject, count, done: 0 });
  savePart('companion');
  renderCompanion();
}

function removePlanItem(index: number): void {
  const stored = AppState.companion;
  if (!stored || !Array.isArray(stored.plan) || !(index >= 0 && index < stored.plan.length)) return;
  stored.plan.splice(index, 1);
  savePart('companion');
  renderCompanion();
}

function onSubjectChange(): void {
  const other = $<HTMLSelectElement>('planSubject')?.value === '其他';
  const field = $<HTMLInputElement>('planSubjectCustom');
  if (!field) return;
  field.hidden = !other;
  if (!other) field.value = '';
}

// ---- the countdown --------------------------------------------------------------------------

let timer: ReturnType<typeof setInterval> | null = null;
/** Monotonic time (ms) at which the shown remaining time was last exact. */
let base = 0;

const monotonicNow = (): number => performance.now();

export function isCounting(): boolean {
  return timer !== null;
}

export function stopCountdown(): void {
  if (timer !== null) clearInterval(timer);
  timer = null;
  drawPauseButton();
}

function startCountdown(): void {
  stopCountdown();
  base = monotonicNow();
  timer = setInterval(() => countdownTick(), 1000);
  drawPauseButton();
}

/**
 * One tick: the whole seconds passed since the last exact moment come off the run; the part of
 * a second left over waits for the next tick. Saves and redraws the clock when anything changed.
 */
export function countdownTick(now: number = monotonicNow()): void {
  const stored = AppState.companion;
  const view = runView(stored);
  if (!stored || runState(view) !== 'active' || !view?.cursor) {
    stopCountdown();
    return;
  }
  const seconds = Math.floor((now - base) / 1000);
  if (seconds < 1 && view.cursor.remain > 0) return;
  base += seconds * 1000;
  const run = ownRun(stored);
  const { finished, phaseEnds, leftover } = advance(run.plan, run.cursor!, seconds);
  if (finished) {
    finishRun(Date.now() - leftover * 1000);
    return;
  }
  savePart('companion');
  drawClock(run);
  if (phaseEnds > 0) drawProgress(run);
}

/** Ends the run: note taken, countdown stopped, end stamped, record and history saved. */
function finishRun(end: number = Date.now()): void {
  const stored = AppState.companion;
  if (!stored) return;
  const run = ownRun(stored);
  run.bookNote = companionNote(run);
  stopCountdown();
  run.end = end;
  savePart('companion');
  saveHistoryRecord({
    date: midnightOf(end),
    start: run.start ?? end,
    end,
    total: doneTotal(run.plan),
    distract: run.distract,
    score: run.score ?? DEFAULT_SCORE,
    name: run.name,
    note: run.bookNote,
  });
  renderCompanion();
}

/** The note field's trimmed text, or the stored note when the field is empty. */
function companionNote(run: CompanionRun): string {
  const typed = ($<HTMLTextAreaElement>('companionNote')?.value ?? '').trim();
  return typed || run.bookNote;
}

function startRun(): void {
  const view = storedRun();
  if (!view?.name) return void alert('先选一个此刻学伴对象');
  if (view.plan.length === 0) return void alert('先添加至少一个学科的番茄');
  const run = ownRun(AppState.companion!);
  run.start = Date.now();
  run.end = null;
  run.score = null;
  run.distract = 0;
  run.cursor = { pi: 0, fi: 0, phase: 'study', remain: FOCUS_SECONDS };
  savePart('companion');
  renderCompanion();
  startCountdown();
}

function togglePause(): void {
  if (runState(storedRun()) !== 'active') return;
  if (isCounting()) stopCountdown();
  else startCountdown();
}

function resetPhase(): void {
  const stored = AppState.companion;
  if (!stored || runState(storedRun()) !== 'active') return;
  stopCountdown();
  const run = ownRun(stored);
  if (run.cursor) run.cursor.remain = phaseLength(run.cursor.phase);
  savePart('companion');
  drawClock(run);
  showPartToast('已重置当前番茄计时');
}

function changeDistract(step: 1 | -1): void {
  const stored = AppState.companion;
  if (!stored) return;
  const run = ownRun(stored);
  if (step > 0) run.distract += 1;
  else if (run.distract > 0) run.distract -= 1;
  savePart('companion');
  showPartToast((step > 0 ? '走神 +1（共 ' : '走神 -1（共 ') + run.distract + ' 次）');
}

function setScore(k: number): void {
  const stored = AppState.companion;
  if (!stored || runState(storedRun()) !== 'active' || !(k >= 1 && k <= 5)) return;
  ownRun(stored).score = k;
  savePart('companion');
  drawStars(storedRun());
}

function endRun(): void {
  const view = storedRun();
  if (!view || runState(view) !== 'active') return;
  if (plannedTotal(view.plan) > doneTotal(view.plan) && !confirm('本次专注计划还未全部完成，确定结束吗？')) return;
  finishRun();
}

function clearRecord(): void {
  if (!confirm('清除当前学伴记录，重新制定今日计划？')) return;
  stopCountdown();
  AppState.companion = null;
  savePart('companion');
  if (pending.name) applyCompanion();
  else renderCompanion();
}

// ---- the part's own toast ---------------------------------------------------------------------

let toastTimer: ReturnType<typeof setTimeout> | null = null;

/** Shows a message in the tab's own toast for 1.5 s; a new message restarts the time. */
export function showPartToast(text: string): void {
  let el = $('toast');
  if (!el) {
    // Made on first use, so that the page holds no empty message box until the tab speaks.
    el = document.createElement('div');
    el.id = 'toast';
    el.className = 'toast';
    el.setAttribute('role', 'status');
    el.setAttribute('aria-live', 'polite');
    $('tab-timer')?.appendChild(el);
  }
  el.textContent = text;
  el.classList.add('show');
  if (toastTimer !== null) clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    el.classList.remove('show');
    toastTimer = null;
  }, 1500);
}

// ---- drawing --------------------------------------------------------------------------------

function drawPauseButton(): void {
  const btn = $('timerPause');
  if (btn) btn.textContent = isCounting() ? '⏸️ 暂停' : '▶️ 继续';
}

function drawClock(run: CompanionRun): void {
  if (!run.cursor) return;
  const clock = $('timerDisplay');
  if (clock) clock.textContent = clockText(run.cursor.remain);
  const mode = $('timerMode');
  if (mode) mode.textContent = phaseLine(run.plan, run.cursor);
}

function drawProgress(run: CompanionRun): void {
  const box = $('planProgress');
  if (box)
    render(
      html`<ul>
        ${progressLines(run.plan, run.cursor).map((l) => html`<li>${l}</li>`)}
      </ul>`,
      box,
    );
}

function drawStars(run: CompanionRun | null): void {
  const box = $('starScore');
  if (!box) return;
  const score = run?.score ?? DEFAULT_SCORE;
  const stars = Array.from(starsText(score));
  render(
    html`${stars.map(
      (s, i) =>
        html`<button
          type="button"
          class="star ${i < score ? 'on' : ''}"
          data-star=${i + 1}
          aria-label=${i + 1 + ' 星'}
          aria-pressed=${String(i + 1 === score)}
        >
          ${s}
        </button>`,
    )}`,
    box,
  );
}

function drawPlanList(run: CompanionRun | null): void {
  const box = $('planList');
  if (!box) return;
  const plan = run?.plan ?? [];
  const n = plannedTotal(plan);
  render(
    plan.length === 0
      ? html`<p class="empty-text">还没有计划：选学科和番茄数，点「添加」</p>`
      : html`<ul>
            ${plan.map(
              (item, i) =>
                html`<li>
                  <span>· ${item.subject} × ${item.count} 🍅</span
                  ><button type="button" class="remove-btn" data-plan-remove=${i} aria-label=${'删除 ' + item.subject}>
                    ✕
                  </button>
                </li>`,
            )}
          </ul>
          ${n > 0 ? html`<p class="plan-total">共 ${n} 🍅（${n * POMODORO_MINUTES} 分钟）</p>` : ''}`,
    box,
  );
}

function drawTips(): void {
  const box = $('pomodoroTip');
  if (!box) return;
  render(html`${pomodoroTips().map((t) => html`<li>${t}</li>`)}`, box);
}

/** Draws the whole tab from the stored record. */
export function renderCompanion(now: number = Date.now()): void {
  knownRecord = AppState.companion;
  const run = storedRun();
  const state = runState(run);
  const line = $('currentCompanion');
  if (line) line.textContent = run?.name ? '当前学伴：' + run.icon + ' ' + run.name : '';
  const stateEl = $('companionState');
  if (stateEl) stateEl.textContent = stateLine(run, now);
  const active = state === 'active';
  const setup = $('flowSetup');
  const flow = $('flowActive');
  if (setup) setup.hidden = active;
  if (flow) flow.hidden = !active;
  if (active && run) {
    drawClock(run);
    drawProgress(run);
    drawStars(run);
    drawPauseButton();
  } else {
    drawPlanList(run);
  }
  const card = $('companionRecord');
  if (card) card.hidden = state !== 'ended';
  const body = $('recordBody');
  if (body && state === 'ended' && run) {
    const lines = recordLines(run, historyTotals(readHistory(), now));
    render(html`${lines.map((l) => html`<p>${l}</p>`)}`, body);
  }
  drawTips();
}

// ---- sharing --------------------------------------------------------------------------------

async function share(): Promise<void> {
  const run = storedRun();
  if (!run || runState(run) !== 'ended') return;
  const note = companionNote(run);
  await shareRun({
    icon: run.icon,
    start: run.start ?? Date.now(),
    done: doneTotal(run.plan),
    streak: historyTotals(readHistory()).streak,
    note,
    watermark: shareWatermark(),
    text: shareText(run),
    toast: showPartToast,
  });
}

// ---- wiring ---------------------------------------------------------------------------------

const clicks = createClickDispatcher(TABS.companion, [
  'role',
  'addPlan',
  'removePlan',
  'start',
  'clear',
  'pause',
  'reset',
  'star',
  'distractPlus',
  'distractMinus',
  'end',
  'share',
] as const);

let installed = false;
/** The stored record this window last drew or changed; another object means it was replaced. */
let knownRecord: unknown = undefined;

/** The tab's handlers and its start-up work; once, when its code has loaded. */
export function installTab(): void {
  if (installed) return;
  installed = true;
  clicks.on('role', '.role-btn[data-role]', (el) => chooseRole(el));
  clicks.on('addPlan', '#btnAddPlan', () => addPlanItem());
  clicks.on('removePlan', '[data-plan-remove]', (el) => removePlanItem(Number(el.dataset.planRemove)));
  clicks.on('start', '#btnStartCompanion', () => startRun());
  clicks.on('clear', '#btnClearRecord', () => clearRecord());
  clicks.on('pause', '#timerPause', () => togglePause());
  clicks.on('reset', '#timerReset', () => resetPhase());
  clicks.on('star', '[data-star]', (el) => setScore(Number(el.dataset.star)));
  clicks.on('distractPlus', '#btnDistract', () => changeDistract(1));
  clicks.on('distractMinus', '#btnDistractMinus', () => changeDistract(-1));
  clicks.on('end', '#btnEndCompanion', () => endRun());
  clicks.on('share', '#btnShare', () => void share());
  clicks.install();
  $('customName')?.addEventListener('input', () => {
    if (pending.role !== '自定义') return;
    readCustomName();
    applyCompanion();
  });
  $('planSubject')?.addEventListener('change', onSubjectChange);
  // A window coming back from hidden catches up at once instead of at its next slowed tick.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && isCounting()) countdownTick();
  });
  subscribe('dataReplaced', () => takeNewRecord());
  subscribe('partsReloaded', () => {
    if (AppState.companion !== knownRecord) takeNewRecord();
  });
  subscribe('textConfig', () => {
    if (currentTab() === TABS.companion) drawTips();
  });
  // The record as stored: the pending companion is taken from it and it is saved in shape.
  restorePending();
  if (pending.name) applyCompanion();
}

/**
 * A bulk replacement (import, a reset, a cloud pull) or another window's save brought a new
 * record: any countdown here stops (the run is now driven from where it was saved, so two
 * windows never count the same run), the chosen companion is taken from the new record (none
 * when there is none) and the tab is drawn again.
 */
export function takeNewRecord(): void {
  stopCountdown();
  restorePending();
  const note = $<HTMLTextAreaElement>('companionNote');
  if (note && !AppState.companion) note.value = '';
  if (currentTab() === TABS.companion) renderCompanion();
  else knownRecord = AppState.companion;
}

/** Every entry to the tab: drawn from the record. */
export function enterTab(): void {
  renderCompanion();
}
