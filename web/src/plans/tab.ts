/**
 * The plans tab ("计划"): reading plans and general plans side by side, each with its list in
 * progress, its daily log form, its log list with CSV export, and its finished list. Loaded
 * when the tab is first opened. Plans themselves are made in the settings editors; finishing,
 * the automatic finish and undoing are also made in the settings working copy, so that the
 * next settings commit cannot bring the old state back.
 */
import { html, render, type TemplateResult } from 'lit-html';
import './plans.css';
import { createClickDispatcher } from '../core/clicks';
import { todayKey } from '../core/dates';
import { downloadBlob } from '../core/download';
import { subscribe } from '../core/hooks';
import { currentTab, TABS } from '../core/shell';
import { AppState, savePart } from '../core/state';
import { changeEditablePart } from '../core/workingCopy';
import { emptyText } from '../texts/texts';
import { csvBlob, utcDateStamp } from './csv';
import {
  GENERAL,
  numberOf,
  progressOfAll,
  READING,
  sortedLog,
  type AnyLogEntry,
  type AnyPlan,
  type PlanKind,
  type PlanProgress,
} from './progress';

/** Log lines drawn at first; "显示更早的记录" adds as many again. */
export const LOG_PAGE = 200;

interface KindView {
  kind: PlanKind;
  ids: {
    now: string;
    done: string;
    doneTag: string;
    form: string;
    date: string;
    select: string;
    amount: string;
    hint: string;
    log: string;
  };
  /** `data-kind` of this kind's buttons. */
  attr: string;
  choosePrompt: string;
  nowIcon: string;
  totalWord: string;
  finishLabel: string;
  undoLabel: string;
  emptyNow: string;
  emptyDone: () => string;
  doneTagUnit: string;
  unknownName: (id: string) => string;
  hintUnit: (unit: string) => string;
  noPlanAlert: string;
  clearQuestion: string;
  csvHeader: readonly string[];
  fileName: (now: number) => string;
  /** The number of log lines drawn; grows with "显示更早的记录". */
  shown: number;
  /** The log as last listed, so a ✕ finds the very entry it was drawn for. */
  listed: AnyLogEntry[];
}

const BOOKS: KindView = {
  kind: READING,
  ids: {
    now: 'readingNow',
    done: 'readingDone',
    doneTag: 'doneCountTag',
    form: 'readForm',
    date: 'readDate',
    select: 'readBook',
    amount: 'readAmount',
    hint: 'readHint',
    log: 'readLogList',
  },
  attr: 'read',
  choosePrompt: '选择书名',
  nowIcon: '📖',
  totalWord: '总目标',
  finishLabel: '✅ 标读完',
  undoLabel: '↩ 撤标',
  emptyNow: '还没有在读书，去设置页添加阅读计划吧～ 📚',
  emptyDone: () => emptyText('readEmpty'),
  doneTagUnit: ' 本',
  unknownName: (id) => '未知书(' + id + ')',
  hintUnit: (unit) => unit,
  noPlanAlert: '请先在设置页添加阅读计划，并选择书名',
  clearQuestion: '确定清空全部阅读进度记录？\n（阅读计划不变，仅清空每日记录）',
  csvHeader: ['日期', '书名', '计量', '当日进度'],
  fileName: (now) => '阅读记录_' + utcDateStamp(now) + '.csv',
  shown: LOG_PAGE,
  listed: [],
};

const GOALS: KindView = {
  kind: GENERAL,
  ids: {
    now: 'plansNow',
    done: 'plansDone',
    doneTag: 'planDoneTag',
    form: 'planForm',
    date: 'planDate',
    select: 'planSel',
    amount: 'planAmount',
    hint: 'planHint',
    log: 'planLogList',
  },
  attr: 'plan',
  choosePrompt: '选择计划',
  nowIcon: '🎯',
  totalWord: '总量',
  finishLabel: '✅ 已达成',
  undoLabel: '↩ 撤销',
  emptyNow: '还没有进行中的计划，去设置页添加吧～ 🎯',
  emptyDone: () => emptyText('planEmpty'),
  doneTagUnit: ' 个',
  unknownName: (id) => '未知计划(' + id + ')',
  hintUnit: (unit) => unit || '（未设单位）',
  noPlanAlert: '请先在设置页添加「万能计划」',
  clearQuestion: '确定清空全部万能计划进度记录？\n（计划定义不变，仅清空每日记录）',
  csvHeader: ['日期', '计划名', '计量', '当日进度'],
  fileName: (now) => '万能计划记录_' + utcDateStamp(now) + '.csv',
  shown: LOG_PAGE,
  listed: [],
};

const KINDS = [BOOKS, GOALS] as const;

const $ = <T extends HTMLElement = HTMLElement>(id: string): T | null => document.getElementById(id) as T | null;
const text = (v: unknown): string => (v == null ? '' : String(v));

const plansOf = (v: KindView): AnyPlan[] => AppState[v.kind.plansPart] as AnyPlan[];
const logOf = (v: KindView): AnyLogEntry[] => AppState[v.kind.logPart] as AnyLogEntry[];

/** "-" for a daily target or total that is not set (0 or absent). */
const orDash = (v: unknown): string => {
  const n = numberOf(v);
  return n === 0 ? '-' : String(n);
};

// ---- changes mirrored into the settings working copy ---------------------------------------

/**
 * Changes one plan in AppState and, when the settings working copy exists, the plan with the
 * same id there; then saves the list. In AppState the plan is the one at `index`.
 */
function changePlan(v: KindView, index: number, change: (plan: AnyPlan) => void): void {
  const id = text(plansOf(v)[index]?.id);
  changeEditablePart(v.kind.plansPart, (list) => {
    const plan = list === AppState[v.kind.plansPart] ? list[index] : list.find((p) => text(p.id) === id);
    if (plan) change(plan);
  });
}

/** Progress of every plan of a kind, with the automatic finish saved and mirrored. */
function progressWithFinish(v: KindView): PlanProgress[] {
  const plans = plansOf(v);
  const { progress, finished } = progressOfAll(plans, logOf(v), v.kind);
  if (finished.length > 0) {
    changeEditablePart(v.kind.plansPart, (list) => {
      if (list === AppState[v.kind.plansPart]) return; // already finished in place
      for (const f of finished) {
        const plan = list.find((p) => text(p.id) === f.id);
        if (plan && text(plan.finishDate) === '') {
          plan.total = f.total;
          plan.finishDate = f.finishDate;
        }
      }
    });
  }
  return progress;
}

export type KindName = 'reading' | 'general';
const viewOf = (kind: KindName): KindView => (kind === 'reading' ? BOOKS : GOALS);

/** The progress of one plan, for other views (the time machine); may finish it automatically. */
export function planProgressFor(kind: KindName, planId: string): PlanProgress | null {
  const v = viewOf(kind);
  const at = plansOf(v).findIndex((p) => text(p.id) === planId);
  return at < 0 ? null : (progressWithFinish(v)[at] ?? null);
}

/** "✅ 标读完" / "✅ 已达成": finished today, the total left as it is. */
export function markFinished(kind: KindName, index: number): void {
  const v = viewOf(kind);
  const today = todayKey();
  changePlan(v, index, (plan) => {
    plan.finishDate = today;
  });
  renderPlans();
}

/** "↩ 撤标" / "↩ 撤销": back in progress, unless its log reaches the total again at once. */
export function undoFinished(kind: KindName, index: number): void {
  const v = viewOf(kind);
  changePlan(v, index, (plan) => {
    plan.finishDate = '';
    const total = numberOf(plan.total);
    if (total < 0) plan.total = -total;
  });
  renderPlans();
}

// ---- the log --------------------------------------------------------------------------------

function logToday(v: KindView): void {
  const choice = $<HTMLSelectElement>(v.ids.select)?.value ?? '';
  const amountField = $<HTMLInputElement>(v.ids.amount);
  const dateField = $<HTMLInputElement>(v.ids.date);
  const amount = Number.parseInt(amountField?.value ?? '', 10) || 0;
  if (!choice) return void alert(v.noPlanAlert);
  if (!(amount > 0)) return void alert('请填写今天的进度');
  const date = dateField?.value || todayKey();
  const entry = (v === BOOKS ? { bookId: choice, date, amount } : { planId: choice, date, amount }) as AnyLogEntry;
  logOf(v).push(entry);
  savePart(v.kind.logPart);
  if (amountField) amountField.value = '';
  if (dateField) dateField.value = todayKey();
  renderPlans();
}

/** Removes the entry drawn at that place of the list: that very record, not an equal one. */
function deleteEntry(v: KindView, position: number): void {
  const entry = v.listed[position];
  const log = logOf(v);
  const at = entry ? log.indexOf(entry) : -1;
  if (at < 0) return;
  log.splice(at, 1);
  savePart(v.kind.logPart);
  renderPlans();
}

function clearLog(v: KindView): void {
  if (logOf(v).length === 0) return void alert('没有记录可清空');
  if (!confirm(v.clearQuestion)) return;
  (AppState[v.kind.logPart] as AnyLogEntry[]) = [];
  savePart(v.kind.logPart);
  renderPlans();
}

/** The rows of the CSV file: the header, then the entries in the order of the list. */
export function exportRows(v: KindView): string[][] {
  const byId = new Map(plansOf(v).map((p) => [text(p.id), p] as const));
  const rows: string[][] = [[...v.csvHeader]];
  for (const e of sortedLog<AnyLogEntry>(logOf(v))) {
    const id = text((e as unknown as Record<string, unknown>)[v.kind.idField]);
    const plan = byId.get(id);
    rows.push([
      text(e.date),
      plan ? text(plan.name) : v.unknownName(id),
      plan ? v.kind.unitOf(plan) : '',
      e.amount == null || e.amount === '' ? '0' : text(e.amount),
    ]);
  }
  return rows;
}

function exportLog(v: KindView): void {
  if (logOf(v).length === 0) return void alert('没有记录可导出');
  downloadBlob(csvBlob(exportRows(v)), v.fileName(Date.now()));
}

// ---- drawing ----------------------------------------------------------------------------------

function hintText(v: KindView, plan: AnyPlan | undefined): string {
  if (!plan) return '';
  const unit = v.kind.unitOf(plan);
  return (
    '计量单位：' +
    v.hintUnit(unit) +
    ' · 每日目标 ' +
    orDash(plan.daily) +
    unit +
    ' · ' +
    v.totalWord +
    ' ' +
    orDash(plan.total) +
    unit
  );
}

function drawHint(v: KindView): void {
  const el = $(v.ids.hint);
  if (!el) return;
  const id = $<HTMLSelectElement>(v.ids.select)?.value ?? '';
  el.textContent = id
    ? hintText(
        v,
        plansOf(v).find((p) => text(p.id) === id),
      )
    : '';
}

function nowItem(v: KindView, plan: AnyPlan, p: PlanProgress, index: number): TemplateResult {
  const unit = v.kind.unitOf(plan);
  const name = text(plan.name);
  return html`<li class="plan-item">
    <div class="plan-line">
      <b>${v.nowIcon} ${name}</b><span class="plan-amount">${p.read} / ${p.total} ${unit}（${p.pct}%）</span>
    </div>
    <div
      class="plan-bar"
      role="progressbar"
      aria-label=${name + ' 进度'}
      aria-valuenow=${p.pct}
      aria-valuemin="0"
      aria-valuemax="100"
    >
      <i style="width:${p.pct}%"></i>
    </div>
    <div class="plan-line plan-meta">
      <span>每日目标 ${orDash(plan.daily)}${unit} · ${v.totalWord} ${orDash(plan.total)}${unit}</span>
      <button type="button" class="btn" data-kind=${v.attr} data-finish=${index}>${v.finishLabel}</button>
    </div>
  </li>`;
}

function doneItem(v: KindView, plan: AnyPlan, p: PlanProgress, index: number): TemplateResult {
  return html`<li class="plan-done-item">
    <div class="plan-line">
      <b>🎉 ${text(plan.name)}</b>
      <button type="button" class="btn" data-kind=${v.attr} data-undo=${index}>${v.undoLabel}</button>
    </div>
    <div class="plan-dates">
      <span>起：${p.startDate || '-'}</span><span>止：${p.finishDate || '-'}</span><span>耗时：${p.days} 天</span>
    </div>
  </li>`;
}

function logLines(v: KindView): TemplateResult {
  const log = logOf(v);
  if (log.length === 0) {
    v.listed = [];
    return html`<p class="empty-text">还没有记录</p>`;
  }
  const sorted = sortedLog<AnyLogEntry>(log);
  v.listed = sorted;
  const byId = new Map(plansOf(v).map((p) => [text(p.id), p] as const));
  const shown = sorted.slice(0, v.shown);
  const more = sorted.length - shown.length;
  return html`<ul>
      ${shown.map((e, i) => {
        const id = text((e as unknown as Record<string, unknown>)[v.kind.idField]);
        const plan = byId.get(id);
        const name = plan ? text(plan.name) : v.unknownName(id);
        return html`<li>
          <span class="log-date">${text(e.date).slice(5)}</span><span class="log-name">${name}</span
          ><span class="log-amount">+${text(e.amount)}${plan ? v.kind.unitOf(plan) : ''}</span
          ><button
            type="button"
            class="remove-btn"
            data-kind=${v.attr}
            data-del=${i}
            aria-label=${'删除 ' + text(e.date) + ' ' + name}
          >
            ✕
          </button>
        </li>`;
      })}
    </ul>
    ${
      more > 0
        ? html`<button type="button" class="btn log-more" data-kind=${v.attr} data-more>
            显示更早的记录（还有 ${more} 条）
          </button>`
        : ''
    }`;
}

function renderKind(v: KindView): void {
  const plans = plansOf(v);
  const progress = progressWithFinish(v);
  const now: TemplateResult[] = [];
  const done: TemplateResult[] = [];
  const options: TemplateResult[] = [];
  plans.forEach((plan, i) => {
    const p = progress[i]!;
    if (p.done) {
      done.push(doneItem(v, plan, p, i));
    } else {
      now.push(nowItem(v, plan, p, i));
      options.push(html`<option value=${text(plan.id)}>${text(plan.name)}</option>`);
    }
  });

  const select = $<HTMLSelectElement>(v.ids.select);
  const chosen = select?.value ?? '';
  if (select) {
    render(
      html`<option value="">${v.choosePrompt}</option>
        ${options}`,
      select,
    );
    const still = plans.some((p, i) => !progress[i]!.done && text(p.id) === chosen);
    select.value = still ? chosen : '';
  }
  drawHint(v);

  const nowBox = $(v.ids.now);
  if (nowBox)
    render(
      now.length
        ? html`<ul>
            ${now}
          </ul>`
        : html`<p class="empty-text">${v.emptyNow}</p>`,
      nowBox,
    );
  const doneBox = $(v.ids.done);
  if (doneBox)
    render(
      done.length
        ? html`<ul>
            ${done}
          </ul>`
        : html`<p class="empty-text">${v.emptyDone()}</p>`,
      doneBox,
    );
  const tag = $(v.ids.doneTag);
  if (tag) tag.textContent = done.length + v.doneTagUnit;
  const logBox = $(v.ids.log);
  if (logBox) render(logLines(v), logBox);
}

/** Draws both halves of the tab from AppState. */
export function renderPlans(): void {
  for (const v of KINDS) renderKind(v);
}

// ---- wiring ---------------------------------------------------------------------------------

const clicks = createClickDispatcher(TABS.plans, [
  'readFinish',
  'readUndo',
  'readDelete',
  'readMore',
  'readExport',
  'readClear',
  'planFinish',
  'planUndo',
  'planDelete',
  'planMore',
  'planExport',
  'planClear',
] as const);

let installed = false;

/** The tab's handlers; once, when its code has loaded. */
export function installTab(): void {
  if (installed) return;
  installed = true;
  for (const v of KINDS) {
    const a = v.attr;
    const kind: KindName = v === BOOKS ? 'reading' : 'general';
    const mine = (name: string): string => `[data-kind="${a}"][data-${name}]`;
    clicks.on(`${a}Finish`, mine('finish'), (el) => markFinished(kind, Number(el.dataset.finish)));
    clicks.on(`${a}Undo`, mine('undo'), (el) => undoFinished(kind, Number(el.dataset.undo)));
    clicks.on(`${a}Delete`, mine('del'), (el) => deleteEntry(v, Number(el.dataset.del)));
    clicks.on(`${a}More`, mine('more'), () => {
      v.shown += LOG_PAGE;
      renderPlans();
    });
    clicks.on(`${a}Export`, a === 'read' ? '#exportReadLog' : '#exportPlanLog', () => exportLog(v));
    clicks.on(`${a}Clear`, a === 'read' ? '#clearReadLog' : '#clearPlanLog', () => clearLog(v));
    $(v.ids.form)?.addEventListener('submit', (ev) => {
      ev.preventDefault();
      logToday(v);
    });
    $(v.ids.select)?.addEventListener('change', () => drawHint(v));
    const date = $<HTMLInputElement>(v.ids.date);
    if (date) date.value = todayKey();
  }
  clicks.install();
  // New lists from a bulk replacement or another window, new texts from the service.
  const redraw = (): void => {
    if (currentTab() === TABS.plans) renderPlans();
  };
  subscribe('dataReplaced', redraw);
  subscribe('partsReloaded', redraw);
  subscribe('textConfig', redraw);
}

/** Every entry to the tab: drawn from AppState. */
export function enterTab(): void {
  renderPlans();
}
