/**
 * The time machine tab ("🕰️ 时光机"): the growth events laid out on a winding timeline of one
 * year or one month, oldest first, with a legend that filters by type; and a month calendar
 * whose day cells show their events' icons and open the day's list in a popup. Loaded when the
 * tab is first opened (from the header's date badge). The view state below lives as long as the
 * page: re-entering the tab derives the events anew but keeps the period, filter and month.
 */
import { html, nothing, render, svg, type TemplateResult } from 'lit-html';
import { html as staticHtml, unsafeStatic } from 'lit-html/static.js';
import './timemachine.css';
import { createClickDispatcher } from '../core/clicks';
import { todayKey, type DateKey } from '../core/dates';
import { oneOf } from '../core/guards';
import { openModal, type ModalHandle } from '../core/modal';
import { subscribe } from '../core/hooks';
import { currentTab, TABS } from '../core/shell';
import { AppState } from '../core/state';
import { changeEditablePart } from '../core/workingCopy';
import { readHistory } from '../companion/history';
import type { AnyPlan } from '../plans/progress';
import { deriveEvents, EVENT_TYPES, groupByDay, TYPE_META, type EventType, type GrowthEvent } from './events';
import { layoutTimeline, num } from './geometry';

export const MODES = ['year', 'month'] as const;
export type Mode = (typeof MODES)[number];
const isMode = oneOf(MODES);
const isEventType = oneOf(EVENT_TYPES);
const VIEWS = ['timeline', 'calendar'] as const;
const isView = oneOf(VIEWS);

/** Icons per calendar day; more events show "+N". */
export const CALENDAR_ICONS = 4;
/** Quiet time after the last resize before the timeline is drawn again. */
export const RESIZE_DEBOUNCE_MS = 120;

interface ViewState {
  mode: Mode;
  /** A day inside the timeline's period; null until the tab is first shown. */
  ref: Date | null;
  typeFilter: EventType | null;
  calY: number | null;
  calM: number | null;
  events: GrowthEvent[];
  byDate: Map<DateKey, GrowthEvent[]>;
}

const view: ViewState = {
  mode: 'year',
  ref: null,
  typeFilter: null,
  calY: null,
  calM: null,
  events: [],
  byDate: new Map(),
};

const $ = <T extends HTMLElement = HTMLElement>(id: string): T | null => document.getElementById(id) as T | null;

const todayDate = (): Date => {
  const t = new Date();
  return new Date(t.getFullYear(), t.getMonth(), t.getDate());
};

// ---- events ---------------------------------------------------------------------------------

/**
 * Derives the events from AppState and the companion history. Plans that the derivation
 * finished automatically are saved, and the same finish is made in the settings working copy.
 */
export function deriveFromState(): GrowthEvent[] {
  const finished: AnyPlan[] = [];
  const events = deriveEvents(
    {
      profile: AppState.profile,
      goals: AppState.shortTermMilestones,
      achievements: AppState.milestoneDone,
      tasks: AppState.tasks,
      taskCheck: AppState.taskCheck,
      health: (AppState.recipe as { health?: unknown } | null)?.health,
      history: readHistory(),
      readingPlans: AppState.readingPlans,
      reading: AppState.reading,
      plans: AppState.plans,
      planLogs: AppState.planLogs,
    },
    todayKey(),
    finished,
  );
  for (const part of ['readingPlans', 'plans'] as const) {
    const mine = finished.filter((p) => (AppState[part] as AnyPlan[]).includes(p));
    if (mine.length === 0) continue;
    changeEditablePart(part, (list) => {
      if (list === AppState[part]) return; // finished in place already
      for (const f of mine) {
        const plan = (list as AnyPlan[]).find((p) => String(p.id) === String(f.id));
        if (plan && (plan.finishDate == null || String(plan.finishDate) === '')) {
          plan.total = f.total;
          plan.finishDate = f.finishDate;
        }
      }
    });
  }
  return events;
}

// ---- timeline ---------------------------------------------------------------------------------

const pad2 = (n: number): string => String(n).padStart(2, '0');

/** The period's title: "2026 年" or "2026 年 12 月". */
export function periodTitle(mode: Mode, ref: Date): string {
  const y = ref.getFullYear();
  return mode === 'year' ? `${y} 年` : `${y} 年 ${ref.getMonth() + 1} 月`;
}

/**
 * The events of the period holding `ref`, oldest first (the latest-first list reversed, so one
 * day's events run in reverse derivation order), of one type when a filter is set.
 */
export function periodEvents(
  events: readonly GrowthEvent[],
  mode: Mode,
  ref: Date,
  filter: EventType | null,
): GrowthEvent[] {
  const prefix =
    mode === 'year' ? String(ref.getFullYear()) + '-' : `${ref.getFullYear()}-${pad2(ref.getMonth() + 1)}-`;
  const out: GrowthEvent[] = [];
  for (let i = events.length - 1; i >= 0; i--) {
    const e = events[i]!;
    if (e.date.startsWith(prefix) && (filter === null || e.type === filter)) out.push(e);
  }
  return out;
}

/** The first day of the period before (step −1) or after (+1) the one holding `ref`. */
export function stepPeriod(mode: Mode, ref: Date, step: number): Date {
  return mode === 'year'
    ? new Date(ref.getFullYear() + step, 0, 1)
    : new Date(ref.getFullYear(), ref.getMonth() + step, 1);
}

function legendTemplate(): TemplateResult {
  return html`${EVENT_TYPES.map((type) => {
    const meta = TYPE_META[type];
    const active = view.typeFilter === type;
    const dim = view.typeFilter !== null && !active;
    return html`<button
      type="button"
      class="tm-chip${active ? ' active' : ''}${dim ? ' dim' : ''}"
      data-type=${type}
      aria-pressed=${active ? 'true' : 'false'}
    >
      <span class="tm-dot" style="background:${meta.color}"></span>${meta.label}
    </button>`;
  })}`;
}

/**
 * One card template per type, its class fixed in the template: a year holds hundreds of cards
 * and each binding costs, so a card has only its date (shown from an attribute), its title and
 * its sub line (always present, hidden by the style sheet when empty). Cards sit in rows that
 * run like the path (odd rows right to left), so they need no position of their own.
 */
const CARD_TEMPLATES = Object.fromEntries(
  EVENT_TYPES.map((type) => {
    const cls = unsafeStatic(`tl-card t-${type}`);
    const icon = TYPE_META[type].icon + ' ';
    return [
      type,
      (e: GrowthEvent) =>
        staticHtml`<div class="${cls}" data-date=${e.date}><div class="tl-title">${icon + e.title}</div><div class="tl-sub">${e.sub}</div></div>`,
    ];
  }),
) as Record<EventType, (e: GrowthEvent) => TemplateResult>;

/** The type colours as custom properties of the drawing, read by the cards' style rules. */
const TYPE_COLOR_VARS = EVENT_TYPES.map((t) => `--tc-${t}:${TYPE_META[t].color}`).join(';');

function cardRows(shown: readonly GrowthEvent[], cols: number): TemplateResult[] {
  const rows: TemplateResult[] = [];
  for (let at = 0, row = 0; at < shown.length; at += cols, row++) {
    const cards = shown.slice(at, at + cols).map((e) => CARD_TEMPLATES[e.type](e));
    rows.push(html`<div class=${row % 2 === 1 ? 'tl-row odd' : 'tl-row'}>${cards}</div>`);
  }
  return rows;
}

/**
 * The dots (12 pixels, in the type colour, centred on each event's point) as one path per type
 * and the 6-pixel connectors below them as one path, so that a year of events adds a handful
 * of elements rather than two per event.
 */
function markerPaths(shown: readonly GrowthEvent[], points: readonly { x: number; y: number }[]): TemplateResult {
  const dots = new Map<EventType, string[]>();
  const stems: string[] = [];
  shown.forEach((e, i) => {
    const { x, y } = points[i]!;
    const list = dots.get(e.type) ?? [];
    list.push(`M${num(x - 6)} ${num(y)}a6 6 0 1 0 12 0a6 6 0 1 0 -12 0`);
    dots.set(e.type, list);
    stems.push(`M${num(x)} ${num(y + 6)}v6`);
  });
  return svg`<path class="tl-stems" d=${stems.join('')}></path>
    ${[...dots].map(([type, d]) => svg`<path class="tl-dots" data-type=${type} d=${d.join('')} style=${'fill:' + TYPE_META[type].color}></path>`)}`;
}

/** Draws the timeline of the current period into the drawing area. */
export function renderTimeline(): void {
  const ref = view.ref ?? todayDate();
  const title = $('tlTitle');
  if (title) title.textContent = periodTitle(view.mode, ref);
  for (const btn of document.querySelectorAll<HTMLElement>('#tab-growth .tl-mode')) {
    const on = btn.dataset.mode === view.mode;
    btn.classList.toggle('active', on);
    btn.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  const legend = $('tmLegend');
  if (legend) render(legendTemplate(), legend);
  const area = $('timeline');
  if (!area) return;
  const shown = periodEvents(view.events, view.mode, ref, view.typeFilter);
  if (shown.length === 0) {
    render(
      html`<p class="empty-text tl-empty">本类暂无记录</p>
        ${
          view.events.length === 0
            ? html`<p class="notice tl-hint">
                打卡、记录身高体重、完成学伴或读完一本书后，这里会按时间串起成长的足迹。
              </p>`
            : nothing
        }`,
      area,
    );
    return;
  }
  const l = layoutTimeline(shown.length, area.clientWidth);
  const end = l.points[l.points.length - 1]!;
  const arrow = l.arrow.map((p) => `${p.x},${p.y}`).join(' ');
  render(
    html`<div
      class="tl-canvas"
      style=${`width:${l.width}px;height:${l.height}px;--tl-card:${l.cardWidth}px;--tl-side:${(l.pitch - l.cardWidth) / 2}px;${TYPE_COLOR_VARS}`}
    >
      <svg class="tl-path" width=${l.width} height=${l.height} aria-hidden="true">
        ${svg`<path class="tl-route" d=${l.path}></path>
          <polygon class="tl-arrow" points=${arrow}></polygon>
          <circle class="tl-end" cx=${end.x} cy=${end.y} r="7"></circle>`}
        ${markerPaths(shown, l.points)}
      </svg>
      <div class="tl-rows">${cardRows(shown, l.cols)}</div>
    </div>`,
    area,
  );
}

// ---- calendar -------------------------------------------------------------------------------

export interface CalendarCell {
  day: DateKey;
  n: number;
  icons: string[];
  more: number;
  count: number;
  today: boolean;
}

/**
 * The cells of a month (m 0–11): the number of blank cells before the 1st (the grid starts on
 * Monday) and one cell per day with up to four icons and how many more events the day holds.
 * December 2026 starts on a Tuesday: one blank cell, then 31 days.
 */
export function calendarMonth(
  y: number,
  m: number,
  byDate: ReadonlyMap<DateKey, readonly GrowthEvent[]>,
  today: DateKey,
): { blanks: number; cells: CalendarCell[] } {
  const blanks = (new Date(y, m, 1).getDay() + 6) % 7;
  const days = new Date(y, m + 1, 0).getDate();
  const prefix = `${String(y).padStart(4, '0')}-${pad2(m + 1)}-`;
  const cells: CalendarCell[] = [];
  for (let n = 1; n <= days; n++) {
    const day = prefix + pad2(n);
    const list = byDate.get(day) ?? [];
    cells.push({
      day,
      n,
      icons: list.slice(0, CALENDAR_ICONS).map((e) => TYPE_META[e.type].icon),
      more: Math.max(0, list.length - CALENDAR_ICONS),
      count: list.length,
      today: day === today,
    });
  }
  return { blanks, cells };
}

function ensureCalendarMonth(): { y: number; m: number } {
  if (view.calY === null || view.calM === null) {
    const t = new Date();
    view.calY = t.getFullYear();
    view.calM = t.getMonth();
  }
  return { y: view.calY, m: view.calM };
}

/** Draws the month grid. */
export function renderCalendar(): void {
  const { y, m } = ensureCalendarMonth();
  const title = $('calTitle');
  if (title) title.textContent = `${y}年${m + 1}月`;
  const grid = $('calGrid');
  if (!grid) return;
  const { blanks, cells } = calendarMonth(y, m, view.byDate, todayKey());
  render(
    html`${Array.from({ length: blanks }, () => html`<span class="cal-cell cal-blank"></span>`)}${cells.map(
      (c) =>
        html`<button
          type="button"
          class="cal-cell${c.count > 0 ? ' has-events' : ''}${c.today ? ' today' : ''}"
          data-day=${c.day}
          aria-label=${`${m + 1}月${c.n}日${c.today ? '（今天）' : ''}，${c.count > 0 ? c.count + ' 条记录' : '无记录'}`}
        >
          <span class="cal-num">${c.n}</span
          ><span class="cal-icons"
            >${c.icons.join('')}${c.more > 0 ? html`<span class="cal-more">+${c.more}</span>` : nothing}</span
          >
        </button>`,
    )}`,
    grid,
  );
}

/** Steps the calendar one month back (−1) or forward (+1), across the turn of the year. */
export function stepMonth(y: number, m: number, step: number): { y: number; m: number } {
  const d = new Date(y, m + step, 1);
  return { y: d.getFullYear(), m: d.getMonth() };
}

// ---- day popup ------------------------------------------------------------------------------

/** The open popup: focus kept inside, Escape and Back close it, focus returns to its day. */
let popup: ModalHandle | null = null;

export function openDay(day: DateKey, opener: HTMLElement | null = null): void {
  const detail = $('calDetail');
  const mask = $('calMask');
  if (!detail || !mask) return;
  const list = view.byDate.get(day) ?? [];
  render(
    html`<h4 class="cal-pop-title" id="calDetailTitle">${day} · 共 ${list.length} 条</h4>
      ${
        list.length === 0
          ? html`<p class="empty-text">这一天没有记录</p>`
          : html`<ul class="cal-events">
              ${list.map((e) => {
                const meta = TYPE_META[e.type];
                return html`<li class="cal-ev" style="border-left-color:${meta.color}">
                  <span class="cal-ev-icon" aria-hidden="true">${meta.icon}</span>
                  <div>
                    <div class="cal-ev-title">${e.title}</div>
                    ${e.sub ? html`<div class="cal-ev-sub">${e.sub}</div>` : nothing}
                  </div>
                </li>`;
              })}
            </ul>`
      }`,
    detail,
  );
  mask.classList.add('show');
  if (popup?.isOpen) {
    $('calPopClose')?.focus();
    return;
  }
  const box = mask.querySelector<HTMLElement>('.cal-pop') ?? mask;
  popup = openModal(box, {
    opener,
    initialFocus: $('calPopClose'),
    onClose: () => {
      mask.classList.remove('show');
      popup = null;
      // A calendar drawn anew meanwhile has a new cell for the same day.
      if (opener && !opener.isConnected && opener.dataset.day) {
        document.querySelector<HTMLElement>(`#calGrid [data-day="${opener.dataset.day}"]`)?.focus();
      }
    },
  });
}

/** Closes the popup and gives focus back to the day that opened it. */
export function closeDay(): void {
  popup?.close();
}

// ---- showing and wiring ---------------------------------------------------------------------------

/** Derives the events anew and groups them by day. */
export function refreshEvents(): void {
  view.events = deriveFromState();
  view.byDate = groupByDay(view.events);
}

/** Derives the events and draws both views; every entry to the tab, and after bulk replacements. */
export function showTimeMachine(): void {
  refreshEvents();
  view.ref ??= todayDate();
  renderTimeline();
  renderCalendar();
}

function showView(name: (typeof VIEWS)[number]): void {
  for (const btn of document.querySelectorAll<HTMLElement>('#tab-growth .tm-view-btn')) {
    const on = btn.dataset.view === name;
    btn.classList.toggle('active', on);
    btn.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  const timeline = $('tm-timeline');
  const calendar = $('tm-calendar');
  if (timeline) timeline.hidden = name !== 'timeline';
  if (calendar) calendar.hidden = name !== 'calendar';
}

const timelineVisible = (): boolean => currentTab() === TABS.timeMachine && $('tm-timeline')?.hidden === false;

const clicks = createClickDispatcher(TABS.timeMachine, [
  'popClose',
  'mask',
  'view',
  'prev',
  'next',
  'today',
  'mode',
  'legend',
  'calPrev',
  'calNext',
  'calToday',
  'day',
] as const);

let installed = false;
let resizeTimer: ReturnType<typeof setTimeout> | undefined;

/** The tab's handlers; once, when its code has loaded. */
export function installTab(): void {
  if (installed) return;
  installed = true;
  clicks.on('popClose', '#calPopClose', () => closeDay());
  clicks.on('mask', '#calMask', (el, ev) => {
    if (ev.target !== el) return false;
    closeDay();
    return undefined;
  });
  clicks.on('view', '.tm-view-btn[data-view]', (el) => {
    if (isView(el.dataset.view)) showView(el.dataset.view);
  });
  const move = (ref: Date): void => {
    view.ref = ref;
    renderTimeline();
  };
  clicks.on('prev', '#tlPrev', () => move(stepPeriod(view.mode, view.ref ?? todayDate(), -1)));
  clicks.on('next', '#tlNext', () => move(stepPeriod(view.mode, view.ref ?? todayDate(), 1)));
  clicks.on('today', '#tlToday', () => move(todayDate()));
  clicks.on('mode', '.tl-mode[data-mode]', (el) => {
    if (!isMode(el.dataset.mode)) return;
    view.mode = el.dataset.mode;
    move(todayDate());
  });
  clicks.on('legend', '.tm-chip[data-type]', (el) => {
    const type = el.dataset.type;
    if (!isEventType(type)) return;
    view.typeFilter = view.typeFilter === type ? null : type;
    renderTimeline();
  });
  const month = (step: number): void => {
    const { y, m } = ensureCalendarMonth();
    const next = stepMonth(y, m, step);
    view.calY = next.y;
    view.calM = next.m;
    renderCalendar();
  };
  clicks.on('calPrev', '#calPrev', () => month(-1));
  clicks.on('calNext', '#calNext', () => month(1));
  clicks.on('calToday', '#calToday', () => {
    view.calY = null;
    view.calM = null;
    renderCalendar();
  });
  clicks.on('day', '#calGrid [data-day]', (el) => openDay(el.dataset.day ?? '', el));
  clicks.install();

  const onResize = (): void => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      if (timelineVisible()) renderTimeline();
    }, RESIZE_DEBOUNCE_MS);
  };
  window.addEventListener('resize', onResize);
  window.addEventListener('orientationchange', onResize);

  // New data from a bulk replacement (restored sample data, import) or another window.
  const redraw = (): void => {
    if (currentTab() === TABS.timeMachine) showTimeMachine();
  };
  subscribe('dataReplaced', redraw);
  subscribe('partsReloaded', redraw);
}

/** Every entry to the tab: the events derived anew, the views drawn in the state the user left. */
export function enterTab(): void {
  showTimeMachine();
}
