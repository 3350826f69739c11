/**
 * The settings view drawn from the working copy: the profile fields, the category share
 * summary and the six editors. Field values go in through `live`, so a redraw leaves a field
 * that already shows its value untouched (caret and selection included).
 */
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { SCHEDULE_CATEGORIES } from '../core/shell';
import { ensureWorkingCopy } from '../core/workingCopy';
import { closeIconPicker } from './pickers';
import {
  PROFILE_FIELDS,
  READING_MODES,
  alarmRowOrder,
  amountText,
  dayEmoji,
  dayLabel,
  fieldText,
  isRow,
  repeatChoice,
  scheduleShares,
} from './rows';

type Row = Record<string, unknown>;
const asRow = (v: unknown): Row => (isRow(v) ? v : {});

/** Relative luminance of a #rrggbb colour. */
function luminance(hex: string): number {
  const ch = [1, 3, 5].map((i) => {
    const c = Number.parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * ch[0]! + 0.7152 * ch[1]! + 0.0722 * ch[2]!;
}

/**
 * The text colour on a selected category button: white, unless white on that fill would read
 * below 4.5 : 1 (the lighter greens and cyans), then a near-black ink.
 */
export function inkOn(fill: string): string {
  return 1.05 / (luminance(fill) + 0.05) >= 4.5 ? '#fff' : '#0f172a';
}

const del = (part: string, i: number, label: string): TemplateResult =>
  html`<button type="button" class="del-btn" data-del=${part} data-idx=${i} title="删除" aria-label=${'删除' + label}>
    ✕
  </button>`;

/** One bound field of an editor row; a date field has no placeholder. */
const field = (
  part: string,
  i: number,
  name: string,
  spec: { shown: string; label: string; cls: string; type?: 'text' | 'date'; numeric?: boolean },
): TemplateResult =>
  html`<input
    type=${spec.type ?? 'text'}
    class="set-in ${spec.cls}"
    inputmode=${spec.numeric ? 'numeric' : nothing}
    data-ed=${part}
    data-idx=${i}
    data-field=${name}
    placeholder=${spec.type === 'date' ? nothing : spec.label}
    aria-label=${spec.label}
    .value=${live(spec.shown)}
  />`;

const text = (part: string, i: number, name: string, value: unknown, placeholder: string, cls = ''): TemplateResult =>
  field(part, i, name, { shown: fieldText(value), label: placeholder, cls });

const dateField = (part: string, i: number, name: string, value: unknown, label: string): TemplateResult =>
  field(part, i, name, { shown: fieldText(value), label, cls: 'set-date', type: 'date' });

const amount = (part: string, i: number, name: string, value: unknown, placeholder: string): TemplateResult =>
  field(part, i, name, { shown: amountText(value), label: placeholder, cls: 'set-num', numeric: true });

const empty = (message: string): TemplateResult => html`<p class="empty-text">${message}</p>`;

function scheduleRow(raw: unknown, i: number): TemplateResult {
  const r = asRow(raw);
  const type = r.type;
  const day = dayLabel(r.day);
  return html`<div class="set-row sched-row" data-idx=${i}>
    <button type="button" class="drag-handle" data-drag=${i} title="按住 ☰ 拖动排序" aria-label="按住拖动排序">
      ☰
    </button>
    <button type="button" class="pick-btn" data-icon=${i} title="鼠标移到这里选图标" aria-label="选择图标">
      ${fieldText(r.emoji) || '📌'}
    </button>
    <button type="button" class="pick-btn" data-day=${i} title=${day} aria-label=${'重复：' + day}>
      ${dayEmoji(r.day)}
    </button>
    ${text('schedule', i, 'time', r.time, '时间', 'time-in')}
    ${text('schedule', i, 'content', r.content, '内容', 'grow-in')}
    <span class="cat-btns" role="group" aria-label="分类">
      ${SCHEDULE_CATEGORIES.map((c) => {
        const on = c.id === type;
        return html`<button
          type="button"
          class="cat-btn${on ? ' selected' : ''}"
          data-cat=${c.id}
          data-idx=${i}
          aria-pressed=${on ? 'true' : 'false'}
          style=${on ? `background:${c.color};border-color:${c.color};color:${inkOn(c.color)}` : `border-color:${c.color}66`}
        >
          ${c.id}
        </button>`;
      })}
    </span>
    ${del('schedule', i, '作息')}
  </div>`;
}

function taskRow(raw: unknown, i: number): TemplateResult {
  const r = asRow(raw);
  return html`<div class="set-row">
    ${text('tasks', i, 'name', r.name, '任务名', 'grow-in')}
    ${text('tasks', i, 'target', r.target, '目标，如 1页', 'grow-in')} ${del('tasks', i, '任务')}
  </div>`;
}

function alarmRow(raw: unknown, i: number): TemplateResult {
  const r = asRow(raw);
  const repeat = repeatChoice(r.repeat);
  return html`<div class="set-row">
    <input
      type="checkbox"
      class="set-tick"
      data-ed="alarms"
      data-idx=${i}
      data-field="enabled"
      title="启用"
      aria-label="启用"
      .checked=${live(r.enabled !== false)}
    />
    ${text('alarms', i, 'content', r.content, '提醒内容', 'grow-in')}
    <input
      type="text"
      readonly
      class="set-in time-in alarm-time"
      data-ed="alarms"
      data-idx=${i}
      data-field="time"
      placeholder="时间"
      aria-label="时间"
      aria-haspopup="dialog"
      .value=${live(fieldText(r.time))}
    />
    <button type="button" class="pick-btn" data-repeat=${i} title=${repeat.label} aria-label=${'重复：' + repeat.label}>
      ${repeat.emoji}
    </button>
    ${del('alarms', i, '闹钟')}
  </div>`;
}

function goalRow(raw: unknown, i: number): TemplateResult {
  const r = asRow(raw);
  return html`<div class="set-row">
    ${dateField('shortTermMilestones', i, 'date', r.date, '截止日期')}
    ${text('shortTermMilestones', i, 'name', r.name, '目标名称', 'grow-in')} ${del('shortTermMilestones', i, '目标')}
  </div>`;
}

function readingPlanRow(raw: unknown, i: number): TemplateResult {
  const r = asRow(raw);
  return html`<div class="set-row plan-row">
    ${text('readingPlans', i, 'name', r.name, '书名', 'grow-in')}
    <select
      class="set-in"
      data-ed="readingPlans"
      data-idx=${i}
      data-field="mode"
      aria-label="单位"
      .value=${live(fieldText(r.mode))}
    >
      ${READING_MODES.map((m) => html`<option value=${m.value} ?selected=${m.value === r.mode}>${m.label}</option>`)}
    </select>
    ${amount('readingPlans', i, 'daily', r.daily, '日量（如：30）')}
    ${amount('readingPlans', i, 'total', r.total, '总量（如：300）')}
    <span class="start-label">🚩起始日</span> ${dateField('readingPlans', i, 'startDate', r.startDate, '起始日')}
    ${del('readingPlans', i, '阅读计划')}
  </div>`;
}

function generalPlanRow(raw: unknown, i: number): TemplateResult {
  const r = asRow(raw);
  return html`<div class="set-row plan-row">
    ${text('plans', i, 'name', r.name, '计划名，如 背完单词3000个', 'grow-in')}
    ${text('plans', i, 'unit', r.unit, '单位，如 篇/个/页', 'unit-in')} ${amount('plans', i, 'daily', r.daily, '日量')}
    ${amount('plans', i, 'total', r.total, '总量')}
    <span class="start-label">🚩起始日</span> ${dateField('plans', i, 'startDate', r.startDate, '起始日')}
    ${del('plans', i, '计划')}
  </div>`;
}

/** The bar of category shares with its legend. */
export function drawShares(schedule: readonly unknown[]): void {
  const box = document.getElementById('scheduleProp');
  if (!box) return;
  const shares = scheduleShares(schedule);
  render(
    html`<div class="prop-bar" role="img" aria-label=${shares.map((s) => `${s.id} ${s.percent}%`).join('，')}>
        ${shares
          .filter((s) => s.percent > 0)
          .map(
            (s) =>
              html`<span
                class="prop-seg"
                style="width:${s.percent}%;background:${s.color}"
                title=${`${s.id} ${s.percent}%`}
              ></span>`,
          )}
      </div>
      <div class="prop-legend">
        ${shares.map(
          (s) =>
            html`<span class="prop-item"
              ><i class="prop-dot" style="background:${s.color}"></i>${s.id} ${s.percent}%</span
            >`,
        )}
      </div>`,
    box,
  );
}

function list(
  id: string,
  rows: readonly unknown[],
  row: (r: unknown, i: number) => TemplateResult,
  none: string,
): void {
  const box = document.getElementById(id);
  if (box) render(rows.length === 0 ? empty(none) : rows.map((r, i) => row(r, i)), box);
}

/**
 * Draws the settings view from the working copy (taken now if none exists): profile fields,
 * summary and the six editors. The icon picker closes.
 */
export function renderSettingsView(): void {
  closeIconPicker();
  const wc = ensureWorkingCopy();
  for (const field of PROFILE_FIELDS) {
    const el = document.querySelector<HTMLInputElement | HTMLSelectElement>(`#tab-settings [data-pf="${field}"]`);
    const value = fieldText((wc.profile as Row)[field]);
    if (el && el.value !== value) el.value = value;
  }
  drawShares(wc.schedule);
  list('setSchedule', wc.schedule, scheduleRow, '还没有作息项。点「＋ 添加作息项」安排孩子的一天。');
  list('setTasks', wc.tasks, taskRow, '还没有每日任务。点「＋ 添加任务」，它会出现在今日打卡里。');
  const alarms = document.getElementById('setAlarms');
  if (alarms) {
    render(
      wc.alarms.length === 0
        ? empty('还没有闹钟。点「＋ 添加闹钟」，或在今日作息表中一键添加。')
        : alarmRowOrder(wc.alarms).map((i) => alarmRow(wc.alarms[i], i)),
      alarms,
    );
  }
  list('setMilestones', wc.shortTermMilestones, goalRow, '还没有短期目标。点「＋ 添加目标」定一个小目标。');
  list('setReadingPlans', wc.readingPlans, readingPlanRow, '还没有阅读计划。点「＋ 添加书」开始一本书。');
  list('setPlans', wc.plans, generalPlanRow, '还没有万能计划。点「＋ 添加计划」，如背单词、跳绳。');
}
