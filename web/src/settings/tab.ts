/**
 * The settings tab: its click dispatcher, the field events of the editors, the pickers and the
 * schedule drag. Loaded when the tab is first opened; `openSettings` is the tab's entry.
 */
import { isPlainObject } from '../core/guards';
import { subscribe } from '../core/hooks';
import { currentTab, TABS } from '../core/shell';
import { settingsClicks } from './clicks';
import { ensureWorkingCopy } from '../core/workingCopy';
import { installScheduleDrag, isDragging } from './drag';
import {
  DELETE_QUESTIONS,
  addRow,
  commitAll,
  commitList,
  commitProfile,
  deleteRow,
  editableRow,
  reorderSchedule,
  setField,
  setProfileField,
  typeInto,
  typeIntoProfile,
} from './editors';
import { PANEL_CONTROLS, closePanel, installPickers, openPanel, type PanelKind } from './pickers';
import { printSelected } from './print';
import { startTour } from '../tour';
import { fieldText, isEditorPart, isProfileField, type EditorPart } from './rows';
import { installUpdateCard, renderUpdateCard } from './updateCard';
import { drawShares, renderSettingsView } from './view';
import './settings.css';

/** The editor, list index and field a settings field is bound to, or null for other elements. */
function binding(el: Element | null): { part: EditorPart; index: number; field: string } | null {
  const d = (el as HTMLElement | null)?.dataset;
  if (!d || !isEditorPart(d.ed) || d.field === undefined) return null;
  const index = Number(d.idx);
  return Number.isInteger(index) ? { part: d.ed, index, field: d.field } : null;
}

const valueOf = (el: HTMLInputElement | HTMLSelectElement): string | boolean =>
  el instanceof HTMLInputElement && el.type === 'checkbox' ? el.checked : el.value;

/**
 * Takes what is typed into the focused field into the working copy. Every keystroke already
 * went in through its input event; this covers a word still being composed with an input
 * method when a structural change comes.
 */
function takeTypedValues(): void {
  const el = document.activeElement as HTMLInputElement | HTMLSelectElement | null;
  if (!el || !el.closest?.('#tab-settings')) return;
  const b = binding(el);
  if (b) setField(b.part, b.index, b.field, valueOf(el));
  else if (isProfileField(el.dataset.pf)) setProfileField(el.dataset.pf, el.value);
}

/** A structural change: typed values first, then the change, a redraw and a whole commit. */
function change(apply: () => boolean | void): void {
  takeTypedValues();
  if (apply() === false) return;
  renderSettingsView();
  commitAll();
}

const PART_OF_ADD: Record<string, EditorPart> = {
  addScheduleRow: 'schedule',
  addTaskRow: 'tasks',
  addAlarmRow: 'alarms',
  addMilestoneRow: 'shortTermMilestones',
  addReadingPlanRow: 'readingPlans',
  addPlanRow: 'plans',
};

/** A row's current value of a field in the working copy, as text. */
function current(part: EditorPart, index: number, field: string): string {
  const row = (ensureWorkingCopy()[part] as unknown[])[index];
  return isPlainObject(row) ? fieldText(row[field]) : '';
}

function opener(kind: PanelKind, part: EditorPart, field: string) {
  return (el: HTMLElement): void => {
    const index = Number(el.dataset.icon ?? el.dataset.day ?? el.dataset.repeat ?? el.dataset.idx);
    if (!Number.isInteger(index)) return;
    if (kind === 'icon' || kind === 'day') takeTypedValues();
    openPanel(kind, el, index, current(part, index, field));
  };
}

/** The tab's click targets; their order is the dispatcher's (clicks.ts). */
function registerClicks(): void {
  const adds = Object.keys(PART_OF_ADD)
    .map((id) => '#' + id)
    .join(', ');
  settingsClicks.on('addRow', adds, (el) => change(() => addRow(PART_OF_ADD[el.id]!)));
  settingsClicks.on('deleteRow', '[data-del]', (el) => {
    const part = el.dataset.del;
    const index = Number(el.dataset.idx);
    if (!isEditorPart(part) || !confirm(DELETE_QUESTIONS[part])) return;
    change(() => deleteRow(part, index));
  });
  settingsClicks.on('category', '[data-cat]', (el) =>
    change(() => {
      const row = editableRow('schedule', Number(el.dataset.idx));
      if (!row) return false;
      row.type = el.dataset.cat ?? '';
      return true;
    }),
  );
  settingsClicks.on('iconPicker', PANEL_CONTROLS.icon, opener('icon', 'schedule', 'emoji'));
  settingsClicks.on('dayPicker', PANEL_CONTROLS.day, opener('day', 'schedule', 'day'));
  settingsClicks.on('timeRangePicker', PANEL_CONTROLS.timeRange, opener('timeRange', 'schedule', 'time'));
  settingsClicks.on('alarmTimePicker', PANEL_CONTROLS.alarmTime, opener('alarmTime', 'alarms', 'time'));
  settingsClicks.on('repeatPicker', PANEL_CONTROLS.repeat, opener('repeat', 'alarms', 'repeat'));
  settingsClicks.on('tour', '#tourBtn', () => void startTour());
  settingsClicks.on('print', '#printModuleBtn', () => printSelected());
  installUpdateCard();
  settingsClicks.install();
}

/** A picker's choice: the field is set, the view drawn anew and everything committed. */
function choose(kind: PanelKind, index: number, value: string): void {
  const part: EditorPart = kind === 'alarmTime' || kind === 'repeat' ? 'alarms' : 'schedule';
  const field = { icon: 'emoji', day: 'day', timeRange: 'time', alarmTime: 'time', repeat: 'repeat' }[kind];
  change(() => setField(part, index, field, value));
}

function onInput(ev: Event): void {
  if ((ev as InputEvent).isComposing) return;
  const el = ev.target as HTMLInputElement;
  const b = binding(el);
  if (b) {
    if (el.type === 'checkbox') return;
    typeInto(b.part, b.index, b.field, el.value);
    if (b.part === 'schedule' && b.field === 'time') drawShares(ensureWorkingCopy().schedule);
  } else if (isProfileField(el.dataset.pf)) {
    typeIntoProfile(el.dataset.pf, el.value);
  }
}

/**
 * A field was left or its value picked: schedule, task, alarm and goal fields commit
 * everything; plan fields commit their own list; profile fields the profile.
 */
function onChange(ev: Event): void {
  const el = ev.target as HTMLInputElement;
  const b = binding(el);
  if (b) {
    setField(b.part, b.index, b.field, valueOf(el));
    if (b.part === 'readingPlans' || b.part === 'plans') commitList(b.part);
    else commitAll();
  } else if (isProfileField(el.dataset.pf)) {
    setProfileField(el.dataset.pf, el.value);
    commitProfile();
  }
}

let installed = false;

/** Loaded on the first entry to the tab: its handlers, pickers, drag and moments; once. */
export function installTab(): void {
  const panel = document.getElementById('tab-settings');
  if (installed || !panel) return;
  installed = true;
  registerClicks();
  panel.addEventListener('input', onInput);
  panel.addEventListener('compositionend', onInput);
  panel.addEventListener('change', onChange);
  // The alarm time is not typed: Enter or Space on it opens its picker.
  panel.addEventListener('keydown', (ev) => {
    const el = ev.target as HTMLElement;
    if ((ev.key === 'Enter' || ev.key === ' ') && el.matches('input[data-ed="alarms"][data-field="time"]')) {
      ev.preventDefault();
      el.click();
    }
  });
  const list = document.getElementById('setSchedule');
  if (list) {
    installScheduleDrag(list, {
      rows: () => [...list.querySelectorAll<HTMLElement>('.sched-row')],
      drop: (order) => change(() => reorderSchedule(order)),
    });
  }
  installPickers({ choose });
  // A bulk replacement took the working copy anew; so did another window saving one of its parts.
  const redraw = () => {
    closePanel();
    if (!isDragging()) renderSettingsView();
  };
  subscribe('renderSettings', redraw);
  subscribe('partsReloaded', () => {
    if (currentTab() === TABS.settings) redraw();
  });
}

/** Every entry to the tab: the working copy is taken if none exists, and the view drawn. */
export function enterTab(): void {
  ensureWorkingCopy();
  renderSettingsView();
  void renderUpdateCard();
}
