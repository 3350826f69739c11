/**
 * The settings tab's one click dispatcher. Every card of the tab (the editors, data
 * management) registers its targets here; the order below is the order they are tried in.
 */
import { createClickDispatcher } from '../core/clicks';
import { TABS } from '../core/shell';

export const SETTINGS_CLICK_ORDER = [
  // Editors: add, delete, category, the controls that open a picker.
  'addRow',
  'deleteRow',
  'category',
  'iconPicker',
  'dayPicker',
  'timeRangePicker',
  'alarmTimePicker',
  'repeatPicker',
  // Profile card: the feature tour.
  'tour',
  // Print card.
  'print',
  // Data management.
  'exportSettings',
  'importSettings',
  'restoreDefaults',
  'clearAllData',
  // Software update.
  'checkUpdate',
] as const;

export const settingsClicks = createClickDispatcher(TABS.settings, SETTINGS_CLICK_ORDER);
