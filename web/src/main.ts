/**
 * The start-up order of the page. The markup is present and the Today tab visible before any
 * step runs. Each step is one line; features hook into the numbered places below.
 */
import './core/styles.css';
import { installGlobalErrorLog } from './core/errors';
import { subscribe } from './core/hooks';
import { loadAppState } from './core/state';
import { installStorageSync } from './core/sync';
import { setWriteFailureHandler } from './core/storage';
import {
  bindHeaderLogo,
  installTabSwitcher,
  lazyTab,
  onTabEnter,
  refreshHeader,
  renderDateBadge,
  renderProfileLine,
  startClock,
  switchTab,
  TABS,
} from './core/shell';
import { initThemes, installThemeHandlers, renderThemeButtons } from './core/themes';
import { showToast } from './core/toast';
import { ensureWorkingCopy } from './core/workingCopy';
import { downloadCatalogues, startCatalogueCache } from './diet/catalogue/catalogue';
import { startCompanion } from './companion/startup';
import { installDataManagement } from './settings/dataManagement';
import { startReminders } from './today/reminders';
import { installToday } from './today/today';
import { scheduleAutoUpdateCheck } from './bridge/update';
import { applyTexts } from './texts/apply';
import { fetchTextConfig } from './texts/config';
import { startFirstRunGuide } from './guide/startup';
import { prepareGuidance } from './tour';

declare global {
  interface Window {
    switchTab: (key: string) => void;
  }
}

// 1. The catalogue cache starts opening its key and reading cached catalogues (diet).
void startCatalogueCache();

// 2. Uncaught errors are logged.
installGlobalErrorLog();
setWriteFailureHandler(() => showToast('存储空间不足，最近的更改未能保存'));

// 3. AppState is loaded and repaired; other windows' saves are taken up from now on.
loadAppState();
installStorageSync();

// 4. Handlers of the Today tab, the companion, the plans tab, the settings editors and data management.
installToday();
startCompanion();
lazyTab(TABS.companion, () => import('./companion/tab'));
lazyTab(TABS.plans, () => import('./plans/tab'));
lazyTab(TABS.mine, () => import('./account/tab'));
installDataManagement();
onTabEnter(TABS.settings, () => ensureWorkingCopy());
subscribe('headerRefresh', () => refreshHeader(renderThemeButtons));
subscribe('headerRefresh', applyTexts);
subscribe('partsReloaded', applyTexts);

// 5. First drawing: date badge and clock, log form dates, the Today tab, the header, themes.
renderDateBadge();
startClock();
switchTab(TABS.today);
renderProfileLine();
initThemes();

// 6. Theme and large-text buttons; the diet, settings and time machine tabs' code, loaded on first entry; the tab switcher
//    and date badge.
installThemeHandlers();
lazyTab(TABS.recipes, () => import('./diet/tab'));
lazyTab(TABS.settings, () => import('./settings/tab'));
lazyTab(TABS.timeMachine, () => import('./timemachine/tab'));
installTabSwitcher();

// 7. The print button; the reminders start.
startReminders();

// 8. First-run guide and sign-in; the text set is applied; the header logo opens the mine tab;
//    the automatic update check is scheduled.
applyTexts();
startFirstRunGuide();
bindHeaderLogo();
scheduleAutoUpdateCheck();

// 9. Feature tour and install prompt.
prepareGuidance();

// 10. The text set is applied again and fetched from the service; catalogues are downloaded.
applyTexts();
void fetchTextConfig();
downloadCatalogues();

// 11. The tab switcher is published.
window.switchTab = switchTab;
performance.mark('orlune-ready');
