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
import { subscribe } from '../core/hooks';
import { currentTab, TABS } from '../core/shell';
import { showToast } from '../core/toast';
import { applyTitle, chooseLogo, clearLogo } from './mineProfile';
import { mineRecord, personalProfile } from './mineRecord';
import { mineTemplate, type MineViewState } from './mineView';
import { forgetSummaries, installEntries, keepSummaries } from '../notices/dialogs';
import './mine.css';

export const MINE_CLICK_ORDER = ['mineLogoPick', 'mineLogoClear', 'mineApplyProfile', 'mineShare'] as const;
const mineClicks = createClickDispatcher(TABS.mine, MINE_CLICK_ORDER);

const busy = new Set<string>();
const view: Omit<MineViewState, 'busy' | 'miniProgram'> = {
  titleDraft: '',
  renameOpen: false,
  passwordOpen: false,
  resetOpen: false,
  captchaSrc: '',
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
  keepSummaries(mineRecord().anonId);
}

/** Runs an action with its button disabled; a second press while it runs does nothing. */
async function exclusive(name: string, action: () => Promise<void>): Promise<void> {
  if (busy.has(name)) return;
  busy.add(name);
  redraw();
  try {
    await action();
  } finally {
    busy.delete(name);
    redraw();
  }
}

const fieldValue = (id: string): string => (document.getElementById(id) as HTMLInputElement | null)?.value ?? '';

export function installTab(): void {
  mineClicks.on('mineLogoPick', '#mineLogoPick', () => document.getElementById('mineLogoFile')?.click());
  mineClicks.on('mineLogoClear', '#mineLogoClear', () => clearLogo(redraw));
  mineClicks.on('mineApplyProfile', '#mineApplyProfile', () => {
    applyTitle(fieldValue('mineTitle'), redraw);
    view.titleDraft = personalProfile(mineRecord()).title ?? '';
    redraw();
  });
  mineClicks.on('mineShare', '#mineShare', () => {
    void exclusive('share', () => shareInviteCard(mineRecord(), (text) => showToast(text)));
  });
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
  // The hidden file field behind "选择图片"; it is cleared after each choice so the same file can be chosen again.
  panel?.addEventListener('change', (ev) => {
    const input = ev.target as HTMLInputElement;
    if (input.id !== 'mineLogoFile') return;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    void chooseLogo(file, redraw).finally(() => {
      // Focus goes back to "选择图片" when the tool (or nothing) held it.
      const active = document.activeElement;
      if (!active || active === document.body) document.getElementById('mineLogoPick')?.focus();
    });
  });
  subscribe('dataReplaced', () => {
    if (currentTab() === TABS.mine) redraw();
  });
}

export function enterTab(): void {
  view.titleDraft = personalProfile(mineRecord()).title ?? '';
  forgetSummaries();
  redraw();
}
