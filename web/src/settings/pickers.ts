/**
 * The five floating pickers of the schedule and alarm rows: icon, day, time range, alarm time
 * and repeat. Each panel is made once for the page, shown under the control that opened it
 * and remembers the list index of its row while open. At most one is open at a time.
 */
import { html, render, type TemplateResult } from 'lit-html';
import { openModal, type ModalHandle } from '../core/modal';
import { DAY_CHOICES, REPEAT_CHOICES, dayLabel } from './rows';

export type PanelKind = 'icon' | 'day' | 'timeRange' | 'alarmTime' | 'repeat';

export const PANEL_IDS: Record<PanelKind, string> = {
  icon: 'iconFloat',
  day: 'dayFloat',
  timeRange: 'timePickFloat',
  alarmTime: 'alarmTimeFloat',
  repeat: 'alarmRepeatFloat',
};

/** The controls that open each panel; a click on one of them does not close its panel. */
export const PANEL_CONTROLS: Record<PanelKind, string> = {
  icon: '[data-icon]',
  day: '[data-day]',
  timeRange: 'input[data-ed="schedule"][data-field="time"]',
  alarmTime: 'input[data-ed="alarms"][data-field="time"]',
  repeat: '[data-repeat]',
};

export const ICON_CHOICES: ReadonlyArray<readonly [string, string]> = [
  ['🌅', '起床'], ['🛌', '睡觉'], ['😴', '午休'], ['🚿', '洗漱'], ['🍽️', '吃饭'],
  ['🍳', '早餐'], ['🍱', '午餐'], ['🍲', '晚餐'], ['📖', '晨读'], ['📚', '阅读'],
  ['✏️', '写作'], ['🔢', '口算'], ['🔤', '英语'], ['📝', '作业'], ['🧮', '数学'],
  ['🎨', '画画'], ['✂️', '手工'], ['🎵', '音乐'], ['🎹', '弹琴'], ['💃', '跳舞'],
  ['💪', '锻炼'], ['🏃', '跑步'], ['🤸', '跳绳'], ['🚴', '骑车'], ['🏀', '球类'],
  ['🏊', '游泳'], ['⛰️', '爬山'], ['🧸', '玩耍'], ['📺', '电视'], ['🎮', '游戏'],
  ['📱', '平板'], ['👨‍👩‍👧', '亲子'], ['🎬', '动画'], ['🧹', '家务'], ['🔬', '科学'],
  ['♟️', '围棋'], ['🖌️', '书法'], ['🚗', '出门'], ['💻', '电脑'], ['🎥', '视频'],
]; // prettier-ignore

export interface Box {
  top: number;
  bottom: number;
  left: number;
}

/**
 * Where a panel goes, in window coordinates: 6 pixels under the control, left-aligned with it,
 * kept 8 pixels inside the right and left edges; when it would pass the bottom edge minus 8 it
 * goes 6 pixels above the control instead. `keepTop` (the alarm time picker) keeps the top at
 * 8 or more. A 200 × 150 panel under a control at top 700, bottom 730, left 300 in an 800 × 360
 * window goes to top 544 (above), left 152 (pulled in from the right).
 */
export function placePanel(
  control: Box,
  panel: { width: number; height: number },
  view: { width: number; height: number },
  keepTop = false,
): { top: number; left: number } {
  let top = control.bottom + 6;
  let left = control.left;
  if (left + panel.width > view.width - 8) left = view.width - panel.width - 8;
  if (left < 8) left = 8;
  if (top + panel.height > view.height - 8) top = control.top - panel.height - 6;
  if (keepTop && top < 8) top = 8;
  return { top, left };
}

/** The two ends of a schedule time: "08:00-09:00" → ["08:00", "09:00"], "21:00" → ["21:00", ""]. */
export function splitRange(time: string): [string, string] {
  const at = time.indexOf('-');
  if (at < 0) return [time.trim(), ''];
  return [
    time.slice(0, at).trim(),
    time
      .slice(at + 1)
      .split('-')[0]!
      .trim(),
  ];
}

/** The end that may stand with a start: an end earlier than the start is cleared. */
export function allowedEnd(start: string, end: string): string {
  return start !== '' && end !== '' && end < start ? '' : end;
}

/**
 * The time "确定" stores, or the reason it refuses. Both empty → ""; only an end 21:00 →
 * "-21:00"; 08:00 and 08:00 → refused.
 */
export function rangeResult(start: string, end: string): { time: string } | { error: string } {
  if (start !== '' && end !== '' && end <= start) return { error: '结束时间不能早于或等于开始时间' };
  return { time: start + (end !== '' ? '-' + end : '') };
}

// ---- the panels --------------------------------------------------------------------------

export interface PickerHost {
  /** A choice was made for the row at `index`: the field's new value. */
  choose(kind: PanelKind, index: number, value: string): void;
}

let host: PickerHost | null = null;
let open: { kind: PanelKind; index: number; control: HTMLElement; handle: ModalHandle | null } | null = null;
const panels = new Map<PanelKind, HTMLElement>();

export function openPanelKind(): { kind: PanelKind; index: number } | null {
  return open ? { kind: open.kind, index: open.index } : null;
}

function panel(kind: PanelKind): HTMLElement {
  let el = panels.get(kind);
  if (el) return el;
  el = document.createElement('div');
  el.id = PANEL_IDS[kind];
  el.className = 'float-panel float-' + kind;
  el.hidden = true;
  el.setAttribute('role', 'dialog');
  el.addEventListener('click', (ev) => onPanelClick(kind, ev));
  el.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && (ev.target as Element).matches('input')) {
      ev.preventDefault();
      confirmTime(kind);
    }
  });
  if (kind === 'timeRange') {
    el.addEventListener('input', (ev) => {
      if ((ev.target as HTMLElement).dataset.end === undefined) syncEnd(el!);
    });
  }
  document.body.appendChild(el);
  panels.set(kind, el);
  return el;
}

function choiceButton(attr: string, value: string, emoji: string, label: string, selected: boolean): TemplateResult {
  return html`<button
    type="button"
    class="pick-choice${selected ? ' selected' : ''}"
    data-pick=${value}
    data-kind=${attr}
    title=${label}
    aria-pressed=${selected ? 'true' : 'false'}
  >
    <span class="pick-emoji" aria-hidden="true">${emoji}</span><span class="pick-label">${label}</span>
  </button>`;
}

function content(kind: PanelKind, current: string): TemplateResult {
  switch (kind) {
    case 'icon':
      return html`<div class="pick-title">选择图标</div>
        <div class="pick-grid icon-grid">
          ${ICON_CHOICES.map(([e, label]) => choiceButton('icon', e, e, label, e === current))}
        </div>`;
    case 'day':
      return html`<div class="pick-grid day-grid">
        ${DAY_CHOICES.map((d) => choiceButton('day', d.value, d.emoji, d.value, d.value === dayLabel(current)))}
      </div>`;
    case 'repeat':
      return html`<div class="pick-grid repeat-grid">
        ${REPEAT_CHOICES.map((r) => choiceButton('repeat', r.value, r.emoji, r.label, r.value === (current || 'daily')))}
      </div>`;
    case 'timeRange': {
      const [start, end] = splitRange(current);
      return html`<div class="pick-times">
          <label>开始<input type="time" data-start .value=${start} /></label>
          <label>结束<input type="time" data-end .value=${end} /></label>
        </div>
        <button type="button" class="btn btn-primary pick-ok" data-ok>确定</button>`;
    }
    case 'alarmTime':
      return html`<div class="pick-times">
          <label>时间<input type="time" data-alarm-time .value=${current} /></label>
        </div>
        <button type="button" class="btn btn-primary pick-ok" data-ok>确定</button>`;
  }
}

/** While a start is set, the end may not be earlier: its minimum is the start, an earlier end is cleared. */
function syncEnd(el: HTMLElement): void {
  const start = el.querySelector<HTMLInputElement>('[data-start]')!;
  const end = el.querySelector<HTMLInputElement>('[data-end]')!;
  if (start.value) end.min = start.value;
  else end.removeAttribute('min');
  end.value = allowedEnd(start.value, end.value);
}

/** Whether the panel of `kind` is open for the row at `index`. */
export function isOpenFor(kind: PanelKind, index: number): boolean {
  return open !== null && open.kind === kind && open.index === index;
}

/**
 * Opens the panel of `kind` for the row at `index`, filled with the row's current value and
 * placed at the control. The icon, day and repeat pickers toggle: the same row's control
 * closes its open panel instead.
 */
export function openPanel(kind: PanelKind, control: HTMLElement, index: number, current: string): void {
  if ((kind === 'icon' || kind === 'day' || kind === 'repeat') && isOpenFor(kind, index)) {
    closePanel();
    return;
  }
  closePanel();
  const el = panel(kind);
  render(content(kind, current), el);
  el.setAttribute(
    'aria-label',
    { icon: '选择图标', day: '选择重复日', timeRange: '选择时间段', alarmTime: '选择闹钟时间', repeat: '选择重复方式' }[
      kind
    ],
  );
  if (kind === 'timeRange') syncEnd(el);
  el.hidden = false;
  const shown = { kind, index, control, handle: null as ModalHandle | null };
  open = shown;
  const r = control.getBoundingClientRect();
  const place = placePanel(
    r,
    { width: el.offsetWidth, height: el.offsetHeight },
    { width: document.documentElement.clientWidth, height: window.innerHeight },
    kind === 'alarmTime',
  );
  el.style.top = place.top + 'px';
  el.style.left = place.left + 'px';
  const focus =
    el.querySelector<HTMLElement>('[data-start], [data-alarm-time]') ??
    el.querySelector<HTMLElement>('.pick-choice.selected') ??
    el.querySelector<HTMLElement>('.pick-choice');
  // Focus stays inside while it is open; Escape and the Back gesture close it.
  shown.handle = openModal(el, {
    opener: control,
    initialFocus: focus,
    onClose: () => {
      el.hidden = true;
      if (open === shown) open = null;
    },
  });
}

/** Closes the open panel; `returnFocus` gives the focus back to the control that opened it. */
export function closePanel(returnFocus = false): void {
  if (!open) return;
  const { kind, control, handle } = open;
  open = null;
  if (handle) handle.close();
  else {
    const el = panels.get(kind);
    if (el) el.hidden = true;
  }
  if (returnFocus && control.isConnected) control.focus({ preventScroll: true });
}

/** Closes the icon picker (the settings view does so whenever it is drawn). */
export function closeIconPicker(): void {
  if (open?.kind === 'icon') closePanel();
}

function onPanelClick(kind: PanelKind, ev: Event): void {
  const target = ev.target as Element;
  if (target.closest('[data-ok]')) return confirmTime(kind);
  const choice = target.closest<HTMLElement>('[data-pick]');
  if (choice && open?.kind === kind) {
    const index = open.index;
    closePanel(true);
    host?.choose(kind, index, choice.dataset.pick ?? '');
  }
}

function confirmTime(kind: PanelKind): void {
  if (!open || open.kind !== kind) return;
  const el = panels.get(kind)!;
  const index = open.index;
  let time: string;
  if (kind === 'timeRange') {
    const start = el.querySelector<HTMLInputElement>('[data-start]')!.value;
    const end = el.querySelector<HTMLInputElement>('[data-end]')!.value;
    const result = rangeResult(start, end);
    if ('error' in result) {
      alert(result.error);
      return;
    }
    time = result.time;
  } else if (kind === 'alarmTime') {
    time = el.querySelector<HTMLInputElement>('[data-alarm-time]')!.value;
    if (time === '') {
      alert('请选择时间');
      return;
    }
  } else {
    return;
  }
  closePanel(true);
  host?.choose(kind, index, time);
}

/**
 * A click anywhere on the page: each open panel closes unless the click fell inside a panel
 * or on a control of its kind.
 */
function onDocumentClick(ev: Event): void {
  if (!open) return;
  const target = ev.target as Element | null;
  if (!target?.closest) return;
  if (target.closest('.float-panel')) return;
  if (target.closest(PANEL_CONTROLS[open.kind])) return;
  closePanel();
}

let installed = false;

/** Installs the closing rule once; `h` receives the choices. */
export function installPickers(h: PickerHost): void {
  host = h;
  if (installed) return;
  installed = true;
  document.addEventListener('click', onDocumentClick, true);
}
