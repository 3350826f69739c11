/**
 * The mine tab, so far its share card: "一键分享" draws the invite card and hands it to the
 * host's share facility. Loaded when the tab is first opened.
 */
import { shareInviteCard } from '../bridge/inviteCard';
import { createClickDispatcher } from '../core/clicks';
import { TABS } from '../core/shell';
import { AppState } from '../core/state';
import { showToast } from '../core/toast';

export const MINE_CLICK_ORDER = ['mineShare'] as const;
const mineClicks = createClickDispatcher(TABS.mine, MINE_CLICK_ORDER);

let sharing = false;

export function installTab(): void {
  mineClicks.on('mineShare', '#mineShare', (el) => {
    if (sharing) return;
    sharing = true;
    (el as HTMLButtonElement).disabled = true;
    void shareInviteCard(AppState.mine, (text) => showToast(text)).finally(() => {
      sharing = false;
      (el as HTMLButtonElement).disabled = false;
    });
  });
  mineClicks.install();
}

export function enterTab(): void {
  /* nothing to draw yet: the card is drawn when it is shared */
}
