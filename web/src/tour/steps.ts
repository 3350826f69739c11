/**
 * The feature tour's nine steps: which tab each one opens, which element it rings and its
 * emoji. Their titles and texts belong to the text set (`tourStep` of texts/tour), which the
 * service's text configuration may replace.
 */
import { TABS, type TabKey } from '../core/shell';

export interface TourStop {
  /** A selector for the element the spotlight rings. */
  target: string;
  tab: TabKey;
  emoji: string;
}

const navButton = (tab: TabKey): string => `#bottomNav .nav-btn[data-tab="${tab}"]`;

export const TOUR_STEPS: readonly Readonly<TourStop>[] = Object.freeze([
  {
    target: navButton(TABS.settings),
    tab: TABS.settings,
    emoji: '\u2699\uFE0F',
  },
  {
    target: navButton(TABS.today),
    tab: TABS.today,
    emoji: '\u{1F6F0}\uFE0F',
  },
  {
    target: navButton(TABS.recipes),
    tab: TABS.recipes,
    emoji: '\u{1F371}\uFE0F',
  },
  {
    target: navButton(TABS.companion),
    tab: TABS.companion,
    emoji: '\u{1F91D}',
  },
  {
    target: navButton(TABS.plans),
    tab: TABS.plans,
    emoji: '\u{1F4CB}',
  },
  {
    target: '#tab-settings [data-tour-title="打印"]',
    tab: TABS.settings,
    emoji: '\u{1F5A8}\uFE0F',
  },
  {
    target: '#tab-settings [data-tour-title="数据"]',
    tab: TABS.settings,
    emoji: '\u{1F4BE}',
  },
  {
    target: '#dateBadge',
    tab: TABS.timeMachine,
    emoji: '\u{1F573}\uFE0F',
  },
  {
    target: '#header-logo',
    tab: TABS.mine,
    emoji: '\u{1F464}',
  },
]);
