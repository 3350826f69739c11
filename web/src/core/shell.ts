import { ageInYears, daysWithUs } from './dates';
import { oneOf } from './guards';
import { renderToday, reportError } from './hooks';
import { showToast } from './toast';
import type { ScheduleRow } from './types';
import { headerProfile, headerSchedule } from './workingCopy';

/**
 * The tabs by what they hold. The values are the keys the markup uses (`data-tab` of the
 * bottom bar, panel id "tab-" + key) and never change; some read oddly for history's sake:
 * the recipe tab is "check" and the time machine "growth".
 */
export const TABS = {
  today: 'today',
  recipes: 'check',
  companion: 'timer',
  plans: 'read',
  settings: 'settings',
  timeMachine: 'growth',
  mine: 'mine',
} as const;

export type TabKey = (typeof TABS)[keyof typeof TABS];
export const TAB_KEYS: readonly TabKey[] = Object.values(TABS);
export const isTabKey = oneOf(TAB_KEYS);

/** What each tab does when it is shown, in the order registered; features add theirs at start-up. */
const tabEntries = new Map<TabKey, Array<() => void>>([[TABS.today, [renderToday]]]);

/** Adds an action run every time the tab is shown (after the actions added before it). */
export function onTabEnter(key: TabKey, action: () => void): void {
  const list = tabEntries.get(key) ?? [];
  list.push(action);
  tabEntries.set(key, list);
}

/**
 * The code of a tab that is loaded when the tab is first shown (a dynamic import), so that
 * start-up carries only the shell and the Today tab.
 *
 * The module contract: `installTab()`, when present, runs once, right after the module has
 * loaded (handlers, click targets, subscriptions); `enterTab()` runs on every entry to the
 * tab, the first one included, and draws the tab from AppState. An entry that happens while
 * the module is still loading is served once it has loaded, if the tab is still shown then.
 */
export interface TabModule {
  installTab?: () => void;
  enterTab: () => void | Promise<void>;
}

interface LazyTab {
  load: () => Promise<TabModule>;
  module: Promise<TabModule> | null;
}

const lazyTabs = new Map<TabKey, LazyTab>();
const pendingEntries = new Map<TabKey, Promise<void>>();

/** Registers the loader of a tab's code: `lazyTab(TABS.recipes, () => import('../diet/tab'))`. */
export function lazyTab(key: TabKey, load: () => Promise<TabModule>): void {
  lazyTabs.set(key, { load, module: null });
}

function enterLazyTab(key: TabKey): Promise<void> {
  const entry = lazyTabs.get(key);
  if (!entry) return Promise.resolve();
  // Until its code has arrived and drawn the tab once, the panel's static buttons have no
  // handlers yet: say so to assistive technology (and to anyone waiting for the tab).
  const panel = document.getElementById('tab-' + key);
  if (!entry.module) {
    panel?.setAttribute('aria-busy', 'true');
    panel?.classList.remove('load-failed');
  }
  entry.module ??= entry.load().then((m) => {
    m.installTab?.();
    return m;
  });
  const loading = entry.module;
  const done = loading
    .then(async (m) => {
      if (currentTab() === key) await m.enterTab();
    })
    .catch((err: unknown) => {
      // A chunk that failed to arrive (offline, a new deployment) is asked for again next time.
      // Its panel says so instead of showing controls that would do nothing.
      if (entry.module === loading) {
        entry.module = null;
        panel?.classList.add('load-failed');
      }
      reportError(err);
      showToast('页面加载失败，请检查网络后重试');
    })
    .finally(() => {
      if (pendingEntries.get(key) === done) panel?.removeAttribute('aria-busy');
    });
  pendingEntries.set(key, done);
  return done;
}

/** Settles when the last entry to a lazily loaded tab has been drawn (or failed). */
export function tabEntered(key: TabKey): Promise<void> {
  return pendingEntries.get(key) ?? Promise.resolve();
}

/**
 * Shows the tab with that key and runs its entry actions. A key without a panel shows none.
 * Switching to another tab starts it at the top of the page.
 */
export function switchTab(key: string): void {
  const previous = currentTab();
  for (const panel of document.querySelectorAll<HTMLElement>('.tab-panel')) {
    panel.classList.remove('active');
    panel.style.display = '';
  }
  for (const btn of document.querySelectorAll<HTMLElement>('.nav-btn')) btn.classList.remove('active');
  document.getElementById('tab-' + key)?.classList.add('active');
  document.querySelector<HTMLElement>(`.nav-btn[data-tab="${CSS.escape(key)}"]`)?.classList.add('active');
  // Another tab opens at its top, not at the offset the page had on the tab before.
  if (key !== previous) window.scrollTo(0, 0);
  if (!isTabKey(key)) return;
  for (const action of tabEntries.get(key) ?? []) {
    try {
      action();
    } catch (err) {
      reportError(err);
    }
  }
  void enterLazyTab(key);
}

/** The key of the visible tab, read from the markup. */
export function currentTab(): TabKey | null {
  const id = document.querySelector('.tab-panel.active')?.id ?? '';
  const key = id.replace(/^tab-/, '');
  return isTabKey(key) ? key : null;
}

export function installTabSwitcher(): void {
  document.getElementById('bottomNav')?.addEventListener('click', (ev) => {
    const btn = (ev.target as Element).closest<HTMLElement>('.nav-btn[data-tab]');
    if (btn?.dataset.tab) switchTab(btn.dataset.tab);
  });
  const badge = document.getElementById('dateBadge');
  badge?.addEventListener('click', () => switchTab(TABS.timeMachine));
  installRoleButtonKeys();
}

// ---- header: profile line and category badges ---------------------------------------

/**
 * The profile line: "🧑 " + name · gender · age岁 · 始于YYYY.MM.DD · stage, each part only
 * when present; empty without a name.
 */
export function profileLineText(now: number = Date.now()): string {
  const p = headerProfile();
  if (!p || !p.name) return '';
  const parts: string[] = [String(p.name)];
  if (p.gender) parts.push(String(p.gender));
  const age = ageInYears(p.birthday, now);
  if (age !== null) parts.push(age + '岁');
  if (p.startDate) parts.push('始于' + String(p.startDate).replace(/-/g, '.'));
  if (p.stage) parts.push(String(p.stage));
  return '🧑 ' + parts.join(' · ');
}

export function renderProfileLine(): void {
  const el = document.getElementById('subTitle');
  if (el) {
    const text = profileLineText();
    el.textContent = text;
    el.classList.toggle('clickable', text !== '');
    if (text) {
      el.onclick = () => switchTab(TABS.settings);
      el.setAttribute('role', 'button');
      el.tabIndex = 0;
      el.title = '修改孩子资料';
    } else {
      el.onclick = null;
      el.removeAttribute('role');
      el.removeAttribute('tabindex');
      el.removeAttribute('title');
    }
  }
  renderCategoryBadges();
}

/**
 * The schedule categories in their fixed order, with their colours. `text` is a darker shade
 * of the colour for the category's name written on its own light tint (the colour itself is
 * too light to read there).
 */
export const SCHEDULE_CATEGORIES = [
  { id: '学习', color: '#2563eb', text: '#1d4ed8' },
  { id: '运动', color: '#059669', text: '#065f46' },
  { id: '娱乐', color: '#06b6d4', text: '#155e75' },
  { id: '休息', color: '#7c3aed', text: '#6d28d9' },
] as const;

export const NEUTRAL_CATEGORY_COLOR = '#94a3b8';
export const NEUTRAL_CATEGORY_TEXT = '#475569';

export function categoryColor(type: unknown): string {
  return SCHEDULE_CATEGORIES.find((c) => c.id === type)?.color ?? NEUTRAL_CATEGORY_COLOR;
}

/** The readable shade of a category's colour for its name on the category's tint. */
export function categoryTextColor(type: unknown): string {
  return SCHEDULE_CATEGORIES.find((c) => c.id === type)?.text ?? NEUTRAL_CATEGORY_TEXT;
}

/** Minutes of one schedule row for the header badges, or null when the row does not count. */
function rowMinutes(time: unknown): number | null {
  const text = typeof time === 'string' ? time : String(time ?? '');
  if (!/\d{2}:\d{2}/.test(text)) return null;
  const parts = text.split('-');
  if (parts.length < 2) return null;
  const read = (s: string): number => {
    const t = s.trim();
    const colon = t.indexOf(':');
    if (colon < 0) return NaN;
    const h = Number.parseInt(t.slice(0, colon), 10);
    const m = Number.parseInt(t.slice(colon + 1), 10);
    return h * 60 + m;
  };
  const start = read(parts[0]!);
  let end = read(parts[1]!);
  if (Number.isNaN(start) || Number.isNaN(end)) return null;
  if (end <= start) end += 1440;
  return end - start;
}

/**
 * Share of each schedule category in the day, in percent. An empty type counts as 休息;
 * other unknown types count in the total but get no share of their own.
 * [08:00-09:00 学习, 23:00-01:00 休息] → 学习 33, 运动 0, 娱乐 0, 休息 67.
 */
export function categoryShares(
  schedule: readonly ScheduleRow[],
): Array<{ id: string; color: string; percent: number }> {
  const sums = new Map<string, number>();
  let total = 0;
  for (const row of schedule) {
    const minutes = rowMinutes(row?.time);
    if (minutes === null) continue;
    const type = row.type ? String(row.type) : '休息';
    sums.set(type, (sums.get(type) ?? 0) + minutes);
    total += minutes;
  }
  return SCHEDULE_CATEGORIES.map((c) => ({
    id: c.id,
    color: c.color,
    percent: total === 0 ? 0 : Math.round(((sums.get(c.id) ?? 0) * 100) / total),
  }));
}

export function renderCategoryBadges(): void {
  const box = document.getElementById('catBadges');
  if (!box) return;
  box.replaceChildren(
    ...categoryShares(headerSchedule()).map((c) => {
      const b = document.createElement('span');
      b.className = 'cat-badge';
      b.textContent = `${c.id}${c.percent}%`;
      // The tint lies on white rather than on the header's gradient, so the text reads on it.
      b.style.background = `linear-gradient(${c.color}33, ${c.color}33), #fff`;
      b.style.border = `1px solid ${c.color}80`;
      return b;
    }),
  );
}

// ---- header: date badge with clock ----------------------------------------------------

const pad2 = (n: number) => String(n).padStart(2, '0');

export function clockText(now: Date = new Date()): string {
  return `${pad2(now.getHours())}:${pad2(now.getMinutes())}:${pad2(now.getSeconds())}`;
}

export function renderDateBadge(): void {
  const badge = document.getElementById('dateBadge');
  if (!badge) return;
  const icon = document.createElement('span');
  icon.className = 'badge-icon';
  icon.textContent = '🕰️';
  const clock = document.createElement('span');
  clock.id = 'clock';
  clock.textContent = clockText();
  const days = daysWithUs(headerProfile()?.startDate);
  badge.replaceChildren(icon, document.createTextNode(` 进入时光机 · 已陪伴你 ${days} 天`), clock);
}

let clockTimer: ReturnType<typeof setInterval> | null = null;

/** Rewrites the clock every second; started once. */
export function startClock(): void {
  if (clockTimer !== null) return;
  clockTimer = setInterval(() => {
    const el = document.getElementById('clock');
    if (el) el.textContent = clockText();
  }, 1000);
}

/** Every refreshable part of the header: profile line (with badges), theme buttons, date badge. */
export function refreshHeader(renderThemeButtons: () => void): void {
  renderProfileLine();
  renderThemeButtons();
  renderDateBadge();
}

let logoBound = false;

/** The header logo opens the mine tab; bound once. */
export function bindHeaderLogo(): void {
  if (logoBound) return;
  const logo = document.getElementById('header-logo');
  if (!logo) return;
  logoBound = true;
  logo.style.cursor = 'pointer';
  logo.setAttribute('role', 'button');
  logo.tabIndex = 0;
  logo.setAttribute('alt', '我的');
  logo.addEventListener('click', (ev) => {
    ev.stopPropagation();
    switchTab(TABS.mine);
  });
}

/**
 * Enter and Space on an element that acts as a button (role="button" on something that is not
 * a button) click it, as they would a real button.
 */
export function installRoleButtonKeys(): void {
  document.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' && ev.key !== ' ') return;
    const el = ev.target as HTMLElement | null;
    if (!el || el instanceof HTMLButtonElement || el.getAttribute?.('role') !== 'button') return;
    ev.preventDefault();
    el.click();
  });
}
