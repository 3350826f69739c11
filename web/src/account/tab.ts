/**
 * The mine tab: the family's own title and logo with the share card, the account, the
 * WeChat and Douyin bindings, the entries to notices and feedback, and the cloud copy.
 * Loaded when the tab is first opened; redrawn whole from the mine record at every entry and
 * after every change.
 */
import { render } from 'lit-html';
import { hostKind } from '../bridge/host';
import { shareInviteCard } from '../bridge/inviteCard';
import { createClickDispatcher } from '../core/clicks';
import { reportError, subscribe } from '../core/hooks';
import { currentTab, TABS } from '../core/shell';
import { showToast } from '../core/toast';
import { applyTexts } from '../texts/apply';
import { refreshAccount } from './client';
import { startDouyinSignIn, startWechatSignIn } from './oauth';
import {
  type AccountContext,
  type AccountTabView,
  changePasswordOnTab,
  loadCaptcha,
  registerOnTab,
  renameOnTab,
  resetPasswordOnTab,
  signInOnTab,
  signOutOnTab,
  togglePassword,
  toggleRename,
  toggleReset,
  unbindOnTab,
} from './mineAccount';
import { pullFromCloud, pushToCloud } from './mineCloud';
import { openCropTool } from './cropTool';
import { applyTitle, chooseLogo, clearLogo } from './mineProfile';
import { isSignedIn, mineRecord, personalProfile } from './mineRecord';
import { mineTemplate } from './mineView';
import { forgetSummaries, installEntries, keepSummaries } from '../notices/dialogs';
import './mine.css';

export const MINE_CLICK_ORDER = [
  'mineLogoPick',
  'mineLogoClear',
  'mineApplyProfile',
  'mineShare',
  'mineBindAcct',
  'mineLoginAcct',
  'mineForgotBtn',
  'mineCaptcha',
  'mineResetBtn',
  'mineRenameBtn',
  'minePwdBtn',
  'mineLogoutBtn',
  'mineRenameOk',
  'minePwdOk',
  'mineBind',
  'mineUnbind',
  'mineSyncCloud',
  'minePullCloud',
] as const;
const mineClicks = createClickDispatcher(TABS.mine, MINE_CLICK_ORDER);

const busy = new Set<string>();
const view: AccountTabView & { titleDraft: string } = {
  titleDraft: '',
  renameOpen: false,
  passwordOpen: false,
  resetOpen: false,
  captchaSrc: '',
  captchaFailed: false,
  captchaToken: '',
};

let drawn = false;

/** Redraws the tab's body from the mine record and the view state. */
export function redraw(): void {
  const body = document.getElementById('mineBody');
  if (!body) return;
  if (!drawn) {
    body.replaceChildren();
    drawn = true;
  }
  render(mineTemplate(mineRecord(), { ...view, busy, miniProgram: hostKind() === 'miniprogram' }), body);
  body.setAttribute('aria-busy', 'false');
  // The summaries under the notices and feedback entries follow the account shown.
  keepSummaries(mineRecord().anonId);
}

/** The tab built anew for another account state, and the header with it. */
function rebuild(): void {
  redraw();
  applyTexts();
}

const field = (id: string): string => (document.getElementById(id) as HTMLInputElement | null)?.value ?? '';

const ctx: AccountContext = {
  view,
  redraw,
  field,
  clear: (...ids) => {
    for (const id of ids) {
      const el = document.getElementById(id) as HTMLInputElement | null;
      if (el) el.value = '';
    }
  },
};

/** Runs an action with its button disabled; a second press while it runs does nothing. */
async function exclusive(name: string, action: () => Promise<void>): Promise<void> {
  if (busy.has(name)) return;
  busy.add(name);
  redraw();
  try {
    await action();
  } catch (err) {
    reportError(err);
  } finally {
    busy.delete(name);
    redraw();
  }
}

/** An account action after which the tab is built anew (the signed-in state may have changed). */
const accountAction = (name: string, action: () => Promise<void>) => () =>
  void exclusive(name, async () => {
    await action();
    rebuild();
  });

/** The cloud needs an account: a user name, or a WeChat or Douyin sign-in. */
function hasCloudAccount(): boolean {
  const m = mineRecord();
  return isSignedIn(m) || m.wxBound === true || m.dyBound === true;
}

function push(): void {
  if (!hasCloudAccount()) {
    showToast('请先注册或登录账号，再使用云端备份');
    return;
  }
  void exclusive('push', async () => {
    showToast('正在同步…');
    showToast(await pushToCloud());
  });
}

function pull(): void {
  if (!hasCloudAccount()) {
    showToast('请先注册或登录账号，再从云端拉取');
    return;
  }
  if (!confirm('从云端拉取将覆盖本地已保存的日程、任务等内容，确定继续？')) return;
  void exclusive('pull', async () => {
    showToast('正在拉取…');
    const outcome = await pullFromCloud();
    if (outcome.accountRead) rebuild();
    showToast(outcome.message);
  });
}

/** "微信登录" / "抖音登录": the sign-in for this host (shared with the first-run guide); the tab redraws when it finishes ("mineChanged"). */
function startSignIn(service: 'wx' | 'dy'): void {
  void exclusive(service, () => (service === 'wx' ? startWechatSignIn() : startDouyinSignIn()));
}

export function installTab(): void {
  const on = mineClicks.on;
  on('mineLogoPick', '#mineLogoPick', () => document.getElementById('mineLogoFile')?.click());
  on('mineLogoClear', '#mineLogoClear', () => clearLogo(redraw));
  on('mineApplyProfile', '#mineApplyProfile', () => {
    applyTitle(field('mineTitle'), redraw);
    view.titleDraft = personalProfile(mineRecord()).title ?? '';
    redraw();
  });
  on('mineShare', '#mineShare', () => {
    void exclusive('share', () => shareInviteCard(mineRecord(), (text) => showToast(text)));
  });
  on(
    'mineBindAcct',
    '#mineBindAcct',
    accountAction('bind', () => registerOnTab(ctx)),
  );
  on(
    'mineLoginAcct',
    '#mineLoginAcct',
    accountAction('login', () => signInOnTab(ctx)),
  );
  on('mineForgotBtn', '#mineForgotBtn', () => toggleReset(ctx));
  on('mineCaptcha', '#mineCaptcha', () => void loadCaptcha(ctx));
  on('mineResetBtn', '#mineResetBtn', () => void exclusive('reset', () => resetPasswordOnTab(ctx)));
  on('mineRenameBtn', '#mineRenameBtn', () => toggleRename(ctx));
  on('minePwdBtn', '#minePwdBtn', () => togglePassword(ctx));
  on(
    'mineLogoutBtn',
    '#mineLogoutBtn',
    accountAction('logout', () => signOutOnTab(ctx)),
  );
  on('mineRenameOk', '#mineRenameOk', () => void exclusive('rename', () => renameOnTab(ctx)));
  on('minePwdOk', '#minePwdOk', () => void exclusive('password', () => changePasswordOnTab(ctx)));
  on('mineBind', '[data-bind]', (el) => startSignIn(el.dataset.bind === 'dy' ? 'dy' : 'wx'));
  on('mineUnbind', '[data-unbind]', (el) => {
    const service = el.dataset.unbind === 'dy' ? 'dy' : 'wx';
    void exclusive(service, () => unbindOnTab(ctx, service));
  });
  on('mineSyncCloud', '#mineSyncCloud', push);
  on('minePullCloud', '#minePullCloud', pull);
  installEntries(mineClicks.on);
  mineClicks.install();

  const panel = document.getElementById('tab-' + TABS.mine);
  // The title field: the preview title follows the typing at once.
  panel?.addEventListener('input', (ev) => {
    const el = ev.target as HTMLInputElement;
    if (el.id !== 'mineTitle') return;
    view.titleDraft = el.value;
    redraw();
  });
  // The reset box's digits field takes digits only.
  panel?.addEventListener('beforeinput', (ev) => {
    const el = ev.target as HTMLInputElement;
    if (el.id === 'mineResetNum' && ev.data && /\D/.test(ev.data)) ev.preventDefault();
  });
  // The hidden file field behind "选择图片"; cleared after each choice so the same file can be chosen again.
  panel?.addEventListener('change', (ev) => {
    const input = ev.target as HTMLInputElement;
    if (input.id !== 'mineLogoFile') return;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    const pick = document.getElementById('mineLogoPick');
    void chooseLogo(file, redraw, (img) => openCropTool(img, pick));
  });
  subscribe('dataReplaced', () => {
    if (currentTab() === TABS.mine) redraw();
  });
  // A sign-in that finishes later (the QR box, the Douyin frame) changes the record behind the tab.
  subscribe('mineChanged', () => {
    if (currentTab() === TABS.mine) redraw();
  });
}

/** Reads the account anew when signed in; the tab follows what changed (bindings, name, code). */
async function refreshOnShowing(): Promise<void> {
  const m = mineRecord();
  if (!m.anonId || !isSignedIn(m)) return;
  const answer = await refreshAccount();
  if (answer && currentTab() === TABS.mine) redraw();
}

export function enterTab(): void {
  view.titleDraft = personalProfile(mineRecord()).title ?? '';
  forgetSummaries();
  redraw();
  void refreshOnShowing();
}
